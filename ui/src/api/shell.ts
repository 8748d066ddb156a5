// Services of the application shell that are not back-end commands: native
// dialogs, window dragging and maximising, the native theme, the version, the
// clipboard's text, and event subscriptions. Window and theme calls never
// surface a failure.

import { listen, shell } from './bridge';
import type { Progress, StartupRoute } from './types';

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple: boolean;
  filters: FileFilter[];
  title?: string;
}

/** Null when cancelled, else one path, or a list of paths when `multiple`. */
export function openFileDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  const args: Record<string, unknown> = { multiple: options.multiple, filters: options.filters };
  if (options.title !== undefined) args.title = options.title;
  return shell<string | string[] | null>('dialog_open', args);
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters: FileFilter[];
}

/** Null when cancelled, else the chosen path. */
export function saveFileDialog(options: SaveDialogOptions): Promise<string | null> {
  const args: Record<string, unknown> = { filters: options.filters };
  if (options.defaultPath !== undefined) args.defaultPath = options.defaultPath;
  return shell<string | null>('dialog_save', args);
}

export interface ConfirmOptions {
  title: string;
  kind?: 'warning' | 'info' | 'error';
  okLabel: string;
  cancelLabel: string;
}

/**
 * A native question box with exactly the two given buttons; true only when the
 * confirming one was pressed. A box that cannot be shown counts as declined, so
 * a destructive action never runs unasked.
 */
export async function confirmDialog(message: string, options: ConfirmOptions): Promise<boolean> {
  try {
    const answer = await shell<unknown>('dialog_confirm', {
      message,
      title: options.title,
      kind: options.kind ?? 'warning',
      okLabel: options.okLabel,
      cancelLabel: options.cancelLabel,
    });
    return answer === true;
  } catch {
    return false;
  }
}

function ignoreFailure(call: () => Promise<unknown>): void {
  call().catch(() => {});
}

/** Styles the window's own native parts; the desktop preference is untouched. */
export function setNativeTheme(theme: 'light' | 'dark'): void {
  ignoreFailure(() => shell('set_theme', { theme }));
}

/**
 * The desktop clipboard's text, read by the shell ("" when it holds none);
 * rejects when the clipboard cannot be read.
 */
export function readClipboardText(): Promise<string> {
  return shell<string>('clipboard_read_text');
}

export function appVersion(): Promise<string> {
  return shell<string>('version');
}

// Window dragging from header-like areas. Presses on controls and on anything
// marked `data-no-drag` keep their own meaning.

const NO_DRAG = 'button, a, input, textarea, select, summary, [data-no-drag]';
const DRAG_THRESHOLD = 4;

/** The parts of a mouse event that dragging reads (DOM and React events both fit). */
export interface PointerPress {
  button: number;
  clientX: number;
  clientY: number;
  target: EventTarget | null;
  preventDefault(): void;
}

function onNoDragElement(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  return target.closest(NO_DRAG) !== null;
}

let stopWatching: (() => void) | null = null;

/**
 * On a left press: watch the pointer and, once it has moved 4 pixels from the
 * press, ask the shell to drag the window. A release first ends the watch; a
 * new press replaces an unfinished one.
 */
export function startWindowDrag(event: PointerPress): void {
  if (event.button !== 0 || onNoDragElement(event.target)) return;
  stopWatching?.();
  const startX = event.clientX;
  const startY = event.clientY;
  const onMove = (move: MouseEvent) => {
    if (Math.hypot(move.clientX - startX, move.clientY - startY) < DRAG_THRESHOLD) return;
    stop();
    ignoreFailure(() => shell('start_drag'));
  };
  const stop = () => {
    window.removeEventListener('mousemove', onMove, true);
    window.removeEventListener('mouseup', stop, true);
    if (stopWatching === stop) stopWatching = null;
  };
  window.addEventListener('mousemove', onMove, true);
  window.addEventListener('mouseup', stop, true);
  stopWatching = stop;
}

/** On a left double click outside the controls: toggle maximise. */
export function toggleMaximizeOnDoubleClick(event: PointerPress): void {
  if (event.button !== 0 || onNoDragElement(event.target)) return;
  event.preventDefault();
  ignoreFailure(() => shell('toggle_maximize'));
}

// Events.

export const CHARACTERS_CHANGED = 'characters:changed';
export const TRANSLATE_PROGRESS = 'translate-progress';
/** A later launch of the program asked for a chat or a character (--chat, --character). */
export const LAUNCH_ROUTE = 'launch:route';
export const DRAG_DROP = 'vennic://drag-drop';

/** Subscribes to an application event; answers the unsubscriber. */
export function listenEvent(event: typeof CHARACTERS_CHANGED, handler: () => void): () => void;
export function listenEvent(
  event: typeof TRANSLATE_PROGRESS,
  handler: (progress: Progress) => void,
): () => void;
export function listenEvent(event: typeof LAUNCH_ROUTE, handler: (route: StartupRoute) => void): () => void;
export function listenEvent(event: string, handler: (payload: never) => void): () => void {
  return listen(event, handler);
}

export type DragDropEvent =
  | { type: 'enter'; paths: string[] }
  | { type: 'over'; position: { x: number; y: number } }
  | { type: 'drop'; paths: string[] }
  | { type: 'leave' };

/** Files dragged over or dropped on the window; answers the unsubscriber. */
export function listenDragDrop(handler: (event: DragDropEvent) => void): () => void {
  return listen(DRAG_DROP, handler);
}
