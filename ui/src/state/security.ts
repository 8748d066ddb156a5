// The lock state as the interface knows it. The back end's lock gate is the
// authority: a page that believes itself unlocked still gets refusals.

import type { SecurityStatus } from '../api/types';

export interface SecurityState {
  /** The first security_status call has finished. */
  booted: boolean;
  locked: boolean;
  status: SecurityStatus;
}

export const initialSecurity: SecurityState = {
  booted: false,
  locked: false,
  status: { pinEnabled: false, locked: false },
};

export type SecurityAction =
  /** The first status answer, or null when the call failed. */
  | { type: 'booted'; status: SecurityStatus | null }
  /** A later status answer (after unlocking, after deleting the settings). */
  | { type: 'status'; status: SecurityStatus; applyLock: boolean }
  | { type: 'locked' }
  | { type: 'unlocked' }
  | { type: 'pinChanged'; enabled: boolean };

export function securityReducer(state: SecurityState, action: SecurityAction): SecurityState {
  switch (action.type) {
    case 'booted':
      if (!action.status) return { ...state, booted: true };
      return { booted: true, locked: action.status.locked, status: action.status };
    case 'status':
      return {
        ...state,
        status: action.status,
        locked: action.applyLock ? action.status.locked : state.locked,
      };
    case 'locked':
      return { ...state, locked: true, status: { ...state.status, locked: true } };
    case 'unlocked':
      return { ...state, locked: false, status: { ...state.status, locked: false } };
    case 'pinChanged':
      return { ...state, status: { ...state.status, pinEnabled: action.enabled } };
  }
}
