import { EXPORT_FALLBACK_NAME } from '../texts/frame';
import { cutUtf16 } from './text';

const UNSAFE = /[\\/:*?"<>|]/g;
const MAX_NAME_UNITS = 80;

/** The file name proposed when a card is exported in `lang` ("original" or none: no suffix). */
export function exportFileName(name: string, lang: string | null | undefined): string {
  const base = cutUtf16((name === '' ? EXPORT_FALLBACK_NAME : name).replace(UNSAFE, '_'), MAX_NAME_UNITS);
  const suffix = lang && lang !== 'original' ? ` (${lang.toUpperCase()})` : '';
  return `${base}${suffix}.png`;
}
