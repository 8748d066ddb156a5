import {
  useEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { useFullWindowLayer } from '../state/layers';

// Every modal window of the page goes through `useModalFocus` (the `Modal`
// component below, or the lock screen directly). Modals form a stack in the
// order they were shown; only the topmost one holds the keyboard: Tab and
// Shift+Tab cycle through its own controls, a focus that is outside it when
// Tab is pressed is brought back in, and Escape anywhere in the window is
// its alone (a modal without an Escape action swallows it, so nothing under
// it closes either).

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';
const FIELD =
  'input:not([disabled]):not([type="hidden"]):not([role="combobox"]), select:not([disabled]), textarea:not([disabled])';

function shown(el: HTMLElement): boolean {
  if (el.closest('[hidden], [inert]')) return false;
  // Where the engine can tell (not in jsdom), hidden and undrawn controls are skipped.
  return typeof el.checkVisibility === 'function' ? el.checkVisibility({ visibilityProperty: true } as never) : true;
}

/** The controls of `root` that Tab reaches, in document order. */
export function tabbablesOf(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(TABBABLE)).filter((el) => el.tabIndex >= 0 && shown(el));
}

interface Entry {
  ref: RefObject<HTMLElement | null>;
  /** The modal's Escape action as of its last render. */
  escape: RefObject<(() => void) | undefined>;
}

const stack: Entry[] = [];

function onTab(e: KeyboardEvent) {
  // Shift+Tab reaches WebKitGTK as ISO_Left_Tab, whose `key` is not always "Tab".
  if ((e.key !== 'Tab' && e.code !== 'Tab') || e.defaultPrevented) return;
  const root = stack[stack.length - 1]?.ref.current;
  if (!root) return;
  const all = tabbablesOf(root);
  const active = document.activeElement;
  const inside = active instanceof Node && root.contains(active);
  const first = all[0];
  const last = all[all.length - 1];
  let next: HTMLElement | undefined;
  if (!first) next = root;
  else if (!inside) next = e.shiftKey ? last : first;
  else if (!e.shiftKey && (active === last || active === root)) next = first;
  else if (e.shiftKey && (active === first || active === root)) next = last;
  if (!next) return;
  e.preventDefault();
  next.focus();
}

// Listens on the window after everything inside has seen the key: an open
// picker or menu in the modal that takes the Escape stops it or marks it
// handled, and then the modal stays.
function onEscape(e: KeyboardEvent) {
  if (e.key !== 'Escape' || e.defaultPrevented) return;
  const action = stack[stack.length - 1]?.escape.current;
  if (!action) return;
  e.preventDefault();
  action();
}

export interface ModalFocusOptions {
  /** False when the owner places the first focus itself. */
  focusOnOpen?: boolean;
  /**
   * Escape while this modal is the topmost. It may decline (a busy dialog
   * that does not close simply returns); without it Escape does nothing.
   */
  onEscape?: () => void;
}

/**
 * Makes `ref` a modal while mounted: it joins the stack (its Tab trap and its
 * Escape are the active ones while it is on top), takes the focus on open
 * unless something inside already has it (an element marked `data-autofocus`,
 * else its first field, else its first control, else the window itself), and
 * on close gives the focus back to what had it when the modal was first
 * rendered.
 */
export function useModalFocus(ref: RefObject<HTMLElement | null>, options: ModalFocusOptions = {}): void {
  const { focusOnOpen = true } = options;
  const [opener] = useState(() => (typeof document === 'undefined' ? null : document.activeElement));
  const escape = useRef(options.onEscape);
  escape.current = options.onEscape;
  useEffect(() => {
    const entry: Entry = { ref, escape };
    stack.push(entry);
    if (stack.length === 1) {
      document.addEventListener('keydown', onTab, true);
      window.addEventListener('keydown', onEscape);
    }
    const root = ref.current;
    if (focusOnOpen && root && !root.contains(document.activeElement)) {
      const target =
        root.querySelector<HTMLElement>('[data-autofocus]') ??
        tabbablesOf(root).find((el) => el.matches(FIELD)) ??
        tabbablesOf(root)[0] ??
        root;
      target.focus();
    }
    return () => {
      stack.splice(stack.lastIndexOf(entry), 1);
      if (stack.length === 0) {
        document.removeEventListener('keydown', onTab, true);
        window.removeEventListener('keydown', onEscape);
      }
      const now = document.activeElement;
      const lost = now === null || now === document.body || !now.isConnected || (root?.contains(now) ?? false);
      if (lost && opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
    // Decided once, when the modal opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ref, opener]);
}

export interface ModalProps {
  /** Class of the layer that covers the window (its dimmed backdrop). */
  overlayClassName: string;
  /** Class of the window itself. */
  className: string;
  label?: string;
  labelledBy?: string;
  /** A press on the layer outside the window. */
  onOverlayPress?: () => void;
  /** Escape while this is the topmost modal; it may decline. Without it Escape does nothing. */
  onEscape?: () => void;
  /** The modal covers the whole window: the frame's shortcuts (but the lock) are off meanwhile. */
  fullWindow?: boolean;
  /** Keys pressed inside the modal, before the window sees them. */
  onKeyDown?: (e: ReactKeyboardEvent<HTMLDivElement>) => void;
  children: ReactNode;
}

/** A modal window over the page: the layer, the window, and the keyboard held inside it. */
export default function Modal(props: ModalProps) {
  const ref = useRef<HTMLDivElement>(null);
  useModalFocus(ref, { onEscape: props.onEscape });
  useFullWindowLayer(props.fullWindow ?? false);
  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) props.onOverlayPress?.();
  };
  return (
    <div
      className={props.overlayClassName}
      onMouseDown={props.onOverlayPress ? onMouseDown : undefined}
      onKeyDown={props.onKeyDown}
    >
      <div
        className={props.className}
        role="dialog"
        aria-modal="true"
        aria-label={props.label}
        aria-labelledby={props.labelledBy}
        tabIndex={-1}
        ref={ref}
      >
        {props.children}
      </div>
    </div>
  );
}
