// The security area: locking now, and what an unlock brings back.

import { CommandClient as C } from '../../api/client';
import { failure, type OpsDeps } from './deps';
import type { Reads } from './reads';

export function createSecurityOps(d: OpsDeps, reads: Reads) {
  const fail = failure(d);

  async function lockNow() {
    if (!d.get().security.status.pinEnabled) return;
    try {
      await C.lockApp();
    } catch (e) {
      fail(e);
      return;
    }
    d.session({ type: 'locked' });
    d.closeUpdatesForLock();
    d.setLockedMirror(true);
    d.security({ type: 'locked' });
  }

  async function afterUnlock() {
    d.setLockedMirror(false);
    d.security({ type: 'unlocked' });
    try {
      d.security({ type: 'status', status: await C.securityStatus(), applyLock: false });
    } catch {
      /* ignored: the unlock itself succeeded */
    }
    if (!d.firstLoadStarted()) return;
    const { library } = d.get();
    await Promise.all([
      reads.reloadLists(),
      library.openCharacter ? reads.reloadCharacter(library.openCharacter.id) : null,
      reads.reloadOpenChat(),
    ]);
  }

  return { lockNow, afterUnlock };
}
