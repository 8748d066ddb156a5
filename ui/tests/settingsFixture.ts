import type { SettingsWithKey } from '../src/api/types';
import { BUILT_IN_SETTINGS } from '../src/lib/settingsDraft';

/** Settings as a fresh installation stores them, with a key stored. */
export const stored: SettingsWithKey = { ...BUILT_IN_SETTINGS, hasApiKey: true };
