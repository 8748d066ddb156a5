// The visible notifications. `showToast` (in App) appends one unless the
// interface is locked and removes it again after TOAST_LIFETIME_MS.

export type ToastKind = 'success' | 'error' | 'info';

export interface Toast {
  id: string;
  kind: ToastKind;
  text: string;
}

export const TOAST_LIFETIME_MS = 4600;

export type ToastAction = { type: 'add'; toast: Toast } | { type: 'remove'; id: string };

export function toastsReducer(state: Toast[], action: ToastAction): Toast[] {
  switch (action.type) {
    case 'add':
      return [...state, action.toast];
    case 'remove':
      return state.filter((t) => t.id !== action.id);
  }
}

/** The current time in milliseconds, a hyphen and a random hexadecimal fraction. */
export function newToastId(now: number = Date.now(), random: number = Math.random()): string {
  return `${now}-${random.toString(16).slice(2)}`;
}

export type ShowToast = (kind: ToastKind, text: string) => void;
