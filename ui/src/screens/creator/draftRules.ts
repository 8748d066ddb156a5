import { isBlank, openingList, type HasOpenings } from '../../lib/creator';
import * as T from '../../texts/creator';

/** Why a generated card cannot be saved: no name, or an empty first opening; null when it can. */
export function saveRefusal(draft: HasOpenings & { name: string }): string | null {
  if (isBlank(draft.name)) return T.ERROR_NAME_REQUIRED;
  if (isBlank(openingList(draft)[0]?.text ?? '')) return T.ERROR_FIRST_MESSAGE_REQUIRED;
  return null;
}
