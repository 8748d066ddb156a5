// Day arithmetic for the chat list. Every function takes "now" as a parameter so
// the grouping and the labels can be checked against a frozen clock.

const DAY_MS = 86_400_000;

export type DayGroup = 'today' | 'yesterday' | 'earlier';
export type ChatGroupKey = 'pinned' | DayGroup;

/** The parsed date, or null when the text does not read as a date. */
function readDate(text: string): Date | null {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

function localMidnight(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

/**
 * Calendar days between the date's local day and today's; rounding absorbs the
 * 23- and 25-hour days of a daylight-saving change. Null for an unreadable date.
 */
export function daysAgo(text: string, now: Date): number | null {
  const date = readDate(text);
  if (!date) return null;
  return Math.round((localMidnight(now) - localMidnight(date)) / DAY_MS);
}

/** Today for this day and any later one, yesterday, else earlier (unreadable too). */
export function dayGroup(text: string, now: Date): DayGroup {
  const days = daysAgo(text, now);
  if (days === null) return 'earlier';
  if (days <= 0) return 'today';
  return days === 1 ? 'yesterday' : 'earlier';
}

/** "14:05" on today's calendar day, else "5 янв."; empty for an unreadable date. */
export function timeLabel(text: string, now: Date): string {
  const date = readDate(text);
  if (!date) return '';
  if (localMidnight(date) === localMidnight(now)) {
    return date.toLocaleTimeString('ru-RU', { hour: '2-digit', minute: '2-digit' });
  }
  return date.toLocaleDateString('ru-RU', { day: 'numeric', month: 'short' });
}

export interface Groupable {
  pinned: boolean;
  updatedAt: string;
}

export interface ChatGroup<T> {
  key: ChatGroupKey;
  items: T[];
}

const GROUP_ORDER: ChatGroupKey[] = ['pinned', 'today', 'yesterday', 'earlier'];

/** Non-empty groups in their fixed order; each keeps the order of the input list. */
export function groupByDay<T extends Groupable>(items: readonly T[], now: Date): ChatGroup<T>[] {
  const buckets = new Map<ChatGroupKey, T[]>(GROUP_ORDER.map((key) => [key, []]));
  for (const item of items) {
    buckets.get(item.pinned ? 'pinned' : dayGroup(item.updatedAt, now))!.push(item);
  }
  return GROUP_ORDER.filter((key) => buckets.get(key)!.length > 0).map((key) => ({
    key,
    items: buckets.get(key)!,
  }));
}

export interface Searchable {
  title: string;
  characterName: string;
  lastMessage: string;
}

/** Chats whose title, character name or last message contains the trimmed query, ignoring case. */
export function filterChats<T extends Searchable>(items: readonly T[], search: string): T[] {
  const query = search.trim().toLowerCase();
  if (!query) return [...items];
  return items.filter((item) =>
    [item.title, item.characterName, item.lastMessage].some((field) => field.toLowerCase().includes(query)),
  );
}
