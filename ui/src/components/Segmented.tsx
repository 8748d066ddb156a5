import type { ReactNode } from 'react';
import './Segmented.css';

/**
 * How a group tells assistive technology which item is marked. Each place
 * keeps the pattern it was written with:
 *   tabs     role="tablist", items role="tab" with aria-selected
 *   radio    role="radiogroup", items role="radio" with aria-checked
 *   group    role="group", items with aria-pressed
 *   buttons  no group role, items with aria-pressed
 *   plain    the "active" class only
 */
export type SegmentedKind = 'tabs' | 'radio' | 'group' | 'buttons' | 'plain';

export interface SegmentedItem<K> {
  id: K;
  label: ReactNode;
}

export interface SegmentedProps<K> {
  kind: SegmentedKind;
  items: readonly SegmentedItem<K>[];
  /** The marked item's id; a value no item has marks none. */
  value: K | null;
  onSelect: (id: K) => void;
  /** The group's accessible name. */
  label?: string;
  /** The group's class: "segmented" unless a place draws its own. */
  className?: string;
  /** Each item's class; the marked item adds "active". */
  itemClassName?: string;
  disabled?: boolean;
}

const GROUP_ROLE: Record<SegmentedKind, string | undefined> = {
  tabs: 'tablist',
  radio: 'radiogroup',
  group: 'group',
  buttons: undefined,
  plain: undefined,
};

function marks(kind: SegmentedKind, on: boolean) {
  switch (kind) {
    case 'tabs':
      return { role: 'tab', 'aria-selected': on };
    case 'radio':
      return { role: 'radio', 'aria-checked': on };
    case 'group':
    case 'buttons':
      return { 'aria-pressed': on };
    case 'plain':
      return {};
  }
}

/** A row of buttons of which one is marked: tab bars and small choices. */
export default function Segmented<K extends string | number>(props: SegmentedProps<K>) {
  const { kind, value, itemClassName } = props;
  return (
    <div className={props.className ?? 'segmented'} role={GROUP_ROLE[kind]} aria-label={props.label}>
      {props.items.map((item) => {
        const on = item.id === value;
        const className = [itemClassName, on ? 'active' : ''].filter(Boolean).join(' ');
        return (
          <button
            key={item.id}
            type="button"
            {...marks(kind, on)}
            className={className || undefined}
            disabled={props.disabled}
            onClick={() => props.onSelect(item.id)}
          >
            {item.label}
          </button>
        );
      })}
    </div>
  );
}
