// Values the build puts into the page (see vite.config.ts).

/** The program's version, from the CMake project. */
declare const __VENNIC_VERSION__: string;
