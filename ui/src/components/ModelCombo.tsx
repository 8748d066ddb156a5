import { ChevronDown, Star } from 'lucide-react';
import {
  forwardRef,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import type { ModelInfo } from '../api/types';
import { toggleFavorite, visibleModels } from '../lib/models';
import { readFavoriteModels, writeFavoriteModels } from '../state/storage';
import { MODEL_FAVORITE_ADD, MODEL_FAVORITE_REMOVE, MODEL_LIST_EMPTY, modelShownOf, modelUseTyped } from '../texts/models';
import './ModelCombo.css';

export interface ModelComboProps {
  /** The current model id, possibly empty. */
  value: string;
  /** The catalogue as `list_models` answers it; only `id` is read. */
  models: readonly ModelInfo[];
  onChange: (id: string) => void;
  placeholder?: string;
  /** For a `<label htmlFor>` of the owner. */
  inputId?: string;
  ariaLabel?: string;
  disabled?: boolean;
}

/** How long a lost focus waits before closing, so a press on the menu lands first. */
export const CLOSE_DELAY_MS = 140;
/** The menu's greatest height, its distance from the field, and the room below that keeps it there. */
const MENU_MAX = 250;
const MENU_GAP = 4;
const MENU_ROOM = 180;

/**
 * A text field over the model catalogue. It holds no value of its own: the
 * owner passes the new `value` after `onChange`. Each picker keeps its own copy
 * of the favourites from the moment it is first shown.
 */
export default function ModelCombo({ value, models, onChange, placeholder, inputId, ariaLabel, disabled }: ModelComboProps) {
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState('');
  const [favorites, setFavorites] = useState<string[]>(() => readFavoriteModels());
  const rootRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Set when the picker hands the focus back to its field after closing, so
  // that this focus does not open the menu again.
  const quietFocus = useRef(false);

  useEffect(() => () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
  }, []);

  const place = useMenuPlacement(open, inputRef);

  const visible = useMemo(() => visibleModels(models, filter, favorites), [models, filter, favorites]);
  const typed = filter.trim();
  const offerTyped = typed !== '' && !models.some((m) => m.id === typed);
  const starred = useMemo(() => new Set(favorites), [favorites]);

  const cancelClose = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  };

  const choose = (id: string) => {
    cancelClose();
    setOpen(false);
    onChange(id);
  };

  const star = (id: string) => {
    const next = toggleFavorite(favorites, id);
    setFavorites(next);
    writeFavoriteModels(next);
  };

  // Focus moving between the field and the menu's rows keeps the menu; leaving
  // the picker closes it after the delay.
  const onBlur = () => {
    cancelClose();
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      const inside = (el: HTMLElement | null) => !!el && el.contains(document.activeElement);
      if (!inside(rootRef.current) && !inside(menuRef.current)) setOpen(false);
    }, CLOSE_DELAY_MS);
  };

  const rows = () => Array.from(menuRef.current?.querySelectorAll<HTMLElement>('.model-combo-row') ?? []);

  const onFieldKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Escape' && open) {
      e.stopPropagation();
      setOpen(false);
    } else if (e.key === 'ArrowDown' && open) {
      e.preventDefault();
      rows()[0]?.focus();
    }
  };

  const refocusField = () => {
    quietFocus.current = true;
    inputRef.current?.focus();
    quietFocus.current = false;
  };

  const onRowKey = (e: KeyboardEvent<HTMLElement>, id: string) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      choose(id);
      refocusField();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const all = rows();
      const at = all.indexOf(e.currentTarget);
      const next = e.key === 'ArrowDown' ? all[at + 1] : all[at - 1];
      if (next) next.focus();
      else if (e.key === 'ArrowUp') refocusField();
    } else if (e.key === 'Escape') {
      e.stopPropagation();
      setOpen(false);
      refocusField();
    }
  };

  return (
    <div className={`model-combo${open ? ' open' : ''}`} ref={rootRef} onBlur={onBlur} onFocus={cancelClose}>
      <div className="model-combo-field">
        <input
          ref={inputRef}
          id={inputId}
          className="input"
          role="combobox"
          aria-expanded={open}
          aria-autocomplete="list"
          aria-label={ariaLabel}
          spellCheck={false}
          autoComplete="off"
          disabled={disabled}
          placeholder={placeholder}
          value={open ? filter : value}
          onFocus={() => {
            if (quietFocus.current) return;
            setFilter('');
            setOpen(true);
          }}
          onChange={(e) => {
            setFilter(e.target.value);
            setOpen(true);
          }}
          onKeyDown={onFieldKey}
        />
        <ChevronDown className="model-combo-chevron" size={14} aria-hidden />
      </div>
      {open &&
        createPortal(
        <ModelMenu
          ref={menuRef}
          place={place}
          models={models}
          visible={visible}
          value={value}
          starred={starred}
          typed={typed}
          offerTyped={offerTyped}
          onChoose={choose}
          onStar={star}
          onRowKey={onRowKey}
        />,
          document.body,
        )}
    </div>
  );
}

/**
 * Where the open menu sits: the menu lives in the document's body, fixed to
 * the window, so neither a scrolling dialog body nor a transformed window
 * around the picker can clip or move it; it opens upwards when the window has
 * more room above the field than below. React still delivers its events
 * through the picker.
 */
function useMenuPlacement(open: boolean, inputRef: RefObject<HTMLInputElement | null>): CSSProperties {
  const [place, setPlace] = useState<CSSProperties>({});
  useLayoutEffect(() => {
    if (!open) return;
    const measure = () => {
      const field = inputRef.current;
      if (!field) return;
      const r = field.getBoundingClientRect();
      const below = window.innerHeight - r.bottom;
      const up = below < MENU_ROOM && r.top > below;
      setPlace(
        up
          ? { left: r.left, width: r.width, bottom: window.innerHeight - r.top + MENU_GAP, maxHeight: Math.min(MENU_MAX, r.top - 2 * MENU_GAP) }
          : { left: r.left, width: r.width, top: r.bottom + MENU_GAP, maxHeight: Math.min(MENU_MAX, below - 2 * MENU_GAP) },
      );
    };
    measure();
    window.addEventListener('resize', measure);
    window.addEventListener('scroll', measure, true);
    return () => {
      window.removeEventListener('resize', measure);
      window.removeEventListener('scroll', measure, true);
    };
  }, [open, inputRef]);
  return place;
}

interface ModelMenuProps {
  place: CSSProperties;
  models: readonly ModelInfo[];
  visible: readonly ModelInfo[];
  value: string;
  starred: ReadonlySet<string>;
  /** The filter, trimmed. */
  typed: string;
  /** Whether the typed id is offered as a row of its own (typed, and not in the catalogue). */
  offerTyped: boolean;
  onChoose: (id: string) => void;
  onStar: (id: string) => void;
  onRowKey: (e: KeyboardEvent<HTMLElement>, id: string) => void;
}

/** The open menu: the shown models with their stars, the typed id, the notes. */
const ModelMenu = forwardRef<HTMLDivElement, ModelMenuProps>(function ModelMenu(
  { place, models, visible, value, starred, typed, offerTyped, onChoose, onStar, onRowKey },
  ref,
) {
  return (
    <div className="model-combo-menu" role="listbox" style={place} ref={ref}>
      {visible.map((m) => (
        <ModelRow
          key={m.id}
          id={m.id}
          selected={m.id === value}
          favorite={starred.has(m.id)}
          onChoose={onChoose}
          onStar={onStar}
          onRowKey={onRowKey}
        />
      ))}
      {offerTyped && (
        <div
          className="model-combo-row model-combo-typed"
          role="option"
          aria-selected={false}
          tabIndex={-1}
          onMouseDown={(e) => {
            e.preventDefault();
            onChoose(typed);
          }}
          onKeyDown={(e) => onRowKey(e, typed)}
        >
          <span className="model-combo-id">{modelUseTyped(typed)}</span>
        </div>
      )}
      {visible.length === 0 && typed === '' && <div className="model-combo-note">{MODEL_LIST_EMPTY}</div>}
      {models.length > visible.length && <div className="model-combo-note">{modelShownOf(visible.length, models.length)}</div>}
    </div>
  );
});

interface ModelRowProps {
  id: string;
  selected: boolean;
  favorite: boolean;
  onChoose: (id: string) => void;
  onStar: (id: string) => void;
  onRowKey: (e: KeyboardEvent<HTMLElement>, id: string) => void;
}

function ModelRow({ id, selected, favorite, onChoose, onStar, onRowKey }: ModelRowProps) {
  const label = favorite ? MODEL_FAVORITE_REMOVE : MODEL_FAVORITE_ADD;
  return (
    <div
      className={`model-combo-row${selected ? ' selected' : ''}`}
      role="option"
      aria-selected={selected}
      tabIndex={-1}
      onMouseDown={(e) => {
        e.preventDefault();
        onChoose(id);
      }}
      onKeyDown={(e) => onRowKey(e, id)}
    >
      <span className="model-combo-id" title={id}>
        {id}
      </span>
      <button
        type="button"
        tabIndex={-1}
        className={`model-combo-star${favorite ? ' on' : ''}`}
        title={label}
        aria-label={label}
        aria-pressed={favorite}
        onMouseDown={(e) => {
          // Neither chooses the row nor takes the focus from the field.
          e.preventDefault();
          e.stopPropagation();
        }}
        onClick={(e) => {
          e.stopPropagation();
          onStar(id);
        }}
      >
        <Star size={13} fill={favorite ? 'currentColor' : 'none'} aria-hidden />
      </button>
    </div>
  );
}
