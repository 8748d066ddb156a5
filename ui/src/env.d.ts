// Values the build puts into the page (see vite.config.ts).

/** The program's version, from the CMake project. */
declare const __VENNIC_VERSION__: string;

/** An imported picture is its URL in the built page (a content-hashed name under /assets/). */
declare module '*.png' {
  const url: string;
  export default url;
}
