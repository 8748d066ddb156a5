// Letting go of a picture when its element leaves the page.
//
// WebKit keeps a removed image's decoded pixels as long as the element
// itself lingers in memory, and garbage collection does not hurry for it:
// a grid scrolled through a thousand 420×560 thumbnails held every one it
// had shown (about 1 MB each, 400 MB more for the window). Dropping the
// element's `src` as it unmounts frees them at once.

/** A ref for an `<img>`: on unmount the element's `src` is removed. */
export function releaseImageOnUnmount(img: HTMLImageElement | null): (() => void) | undefined {
  if (!img) return undefined;
  return () => img.removeAttribute('src');
}
