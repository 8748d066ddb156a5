// The operations App hands to the screens as callbacks, one factory per area
// over the same deps. Each calls its commands in a fixed order and changes
// App's state only through the area reducers. Unless said otherwise a
// failure becomes an error notification and leaves the state as it was; the
// operations whose callers show the error themselves (saving fields, saving
// settings, deleting data) reject instead. The update operations live with
// the update state (`useUpdates`).

import { createCharacterOps } from './character';
import { createChatOps } from './chats';
import type { OpsDeps } from './deps';
import { createLibraryOps } from './library';
import { createNavigation } from './navigation';
import { createReads } from './reads';
import { createSecurityOps } from './security';
import { createSettingsOps } from './settings';

export type { OpsDeps, Snapshot } from './deps';
export { cardPaths } from './library';

export function createAppOps(d: OpsDeps) {
  const reads = createReads(d);
  const navigation = createNavigation(d);
  const library = createLibraryOps(d, reads, navigation);
  const { libraryReadAfterWrite: _internal, ...readOps } = reads;
  const { afterLeaving: _inner, ...navigationOps } = navigation;
  return {
    ...readOps,
    ...navigationOps,
    ...library,
    ...createCharacterOps(d, reads, library),
    ...createChatOps(d, reads, navigation),
    ...createSettingsOps(d, reads, library),
    ...createSecurityOps(d, reads),
  };
}

export type AppOps = ReturnType<typeof createAppOps>;
