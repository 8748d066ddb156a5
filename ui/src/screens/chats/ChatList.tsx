import { Pencil, Pin, Plus, Search, Trash2 } from 'lucide-react';
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../../api/shell';
import type { ChatSummary, Id } from '../../api/types';
import Avatar from '../../components/Avatar';
import { plainDescription } from '../../lib/describe';
import { filterChats, groupByDay, timeLabel } from '../../lib/days';
import { trimWhiteSpace } from '../../lib/whitespace';
import {
  CHATS_EMPTY,
  CHATS_NEW,
  CHATS_NO_MATCH,
  CHATS_PICK_CHARACTER,
  CHATS_SEARCH,
  CHATS_TITLE,
  GROUP_LABELS,
  MENU_DELETE,
  MENU_PIN,
  MENU_RENAME,
  MENU_UNPIN,
} from '../../texts/chats';

export interface ChatListProps {
  chats: ChatSummary[];
  selectedId: Id | null;
  /** "Now" for the day groups and time labels. */
  now: Date;
  onSelect: (id: Id) => void;
  onNewChat: () => void;
  onRenameChat: (id: Id, title: string) => void;
  onPinChat: (id: Id, pinned: boolean) => void;
  onDeleteChat: (id: Id) => void;
}

interface MenuAt {
  chat: ChatSummary;
  x: number;
  y: number;
}

/** The menu keeps this far from the window's left and top edges, and room for itself. */
const MENU_MARGIN = 8;
const MENU_WIDTH_ROOM = 196;
const MENU_HEIGHT_ROOM = 150;
/**
 * A long list draws this many chats first and as many more each time it is
 * scrolled within `MORE_DISTANCE` of its end (or while it does not reach that
 * far below the view), so showing a thousand chats costs no more than a screen.
 */
const LIST_STEP = 60;
const MORE_DISTANCE = 600;
/** Where the keyboard opens the menu, from the item's top left corner. */
const KEY_MENU_OFFSET = { x: 42, y: 22 };

export function clampMenu(x: number, y: number, width: number, height: number) {
  return {
    x: Math.max(MENU_MARGIN, Math.min(x, width - MENU_WIDTH_ROOM)),
    y: Math.max(MENU_MARGIN, Math.min(y, height - MENU_HEIGHT_ROOM)),
  };
}

interface ItemProps {
  chat: ChatSummary;
  active: boolean;
  label: string;
  onSelect: (id: Id) => void;
  onMenu: (chat: ChatSummary, x: number, y: number) => void;
}

const ChatItem = memo(function ChatItem({ chat, active, label, onSelect, onMenu }: ItemProps) {
  const onContextMenu = (e: MouseEvent<HTMLButtonElement>) => {
    e.preventDefault();
    onMenu(chat, e.clientX, e.clientY);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
      e.preventDefault();
      const r = e.currentTarget.getBoundingClientRect();
      onMenu(chat, r.left + KEY_MENU_OFFSET.x, r.top + KEY_MENU_OFFSET.y);
    }
  };
  return (
    <button
      type="button"
      className={`chat-item${active ? ' active' : ''}`}
      aria-current={active || undefined}
      onClick={() => onSelect(chat.id)}
      onContextMenu={onContextMenu}
      onKeyDown={onKeyDown}
    >
      <Avatar src={chat.avatar} name={chat.characterName} size={38} radius={10} />
      <span className="chat-item-text">
        <span className="chat-item-top">
          <span className="chat-item-name">{chat.characterName}</span>
          {chat.pinned && <Pin size={11} className="chat-item-pin" aria-hidden />}
          <span className="chat-item-time">{label}</span>
        </span>
        <span className="chat-item-last">{plainDescription(chat.lastMessage) || chat.characterName}</span>
      </span>
    </button>
  );
});

function RenameRow({
  chat,
  title,
  onTitle,
  onCommit,
  onAbandon,
  onBlur,
}: {
  chat: ChatSummary;
  title: string;
  onTitle: (t: string) => void;
  onCommit: () => void;
  onAbandon: () => void;
  onBlur: () => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  return (
    <div className="chat-item renaming">
      <Avatar src={chat.avatar} name={chat.characterName} size={38} radius={10} />
      <input
        ref={ref}
        className="input chat-rename"
        spellCheck={false}
        aria-label={MENU_RENAME}
        value={title}
        onChange={(e) => onTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            onCommit();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onAbandon();
          }
        }}
        onBlur={onBlur}
      />
    </div>
  );
}

function ContextMenu({
  at,
  onClose,
  onRename,
  onPin,
  onDelete,
}: {
  at: MenuAt;
  onClose: () => void;
  onRename: () => void;
  onPin: () => void;
  onDelete: () => void;
}) {
  const first = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    first.current?.focus();
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  const pos = clampMenu(at.x, at.y, window.innerWidth, window.innerHeight);
  const run = (action: () => void) => () => {
    onClose();
    action();
  };
  return (
    <>
      <div
        className="chat-menu-layer"
        onMouseDown={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div className="menu chat-context-menu" role="menu" style={{ left: pos.x, top: pos.y }}>
        <button ref={first} type="button" role="menuitem" className="menu-item" onClick={run(onRename)}>
          <Pencil size={13} aria-hidden />
          {MENU_RENAME}
        </button>
        <button type="button" role="menuitem" className="menu-item" onClick={run(onPin)}>
          <Pin size={13} aria-hidden />
          {at.chat.pinned ? MENU_UNPIN : MENU_PIN}
        </button>
        <div className="menu-sep" role="separator" />
        <button type="button" role="menuitem" className="menu-item danger" onClick={run(onDelete)}>
          <Trash2 size={13} aria-hidden />
          {MENU_DELETE}
        </button>
      </div>
    </>
  );
}

/** The chat list: search, day groups, a menu per chat and renaming in place. */
export default function ChatList({ chats, selectedId, now, onSelect, onNewChat, onRenameChat, onPinChat, onDeleteChat }: ChatListProps) {
  const [search, setSearch] = useState('');
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const [renaming, setRenaming] = useState<{ id: Id; title: string } | null>(null);
  const renamingRef = useRef(renaming);
  renamingRef.current = renaming;
  // Escape ends renaming without a commit, also for the blur that follows.
  const abandoned = useRef(false);

  const startRename = (chat: ChatSummary) => {
    abandoned.current = false;
    setRenaming({ id: chat.id, title: chat.title });
  };

  const commit = (id: Id) => {
    const current = renamingRef.current;
    if (!current || current.id !== id) return;
    renamingRef.current = null;
    setRenaming(null);
    const title = trimWhiteSpace(current.title);
    const chat = chats.find((c) => c.id === id);
    if (title && chat && title !== chat.title) onRenameChat(id, title);
  };

  const abandon = () => {
    abandoned.current = true;
    renamingRef.current = null;
    setRenaming(null);
  };

  const onRenameBlur = (id: Id) => {
    if (abandoned.current) {
      abandoned.current = false;
      return;
    }
    commit(id);
  };

  const openMenu = useCallback((chat: ChatSummary, x: number, y: number) => setMenu({ chat, x, y }), []);
  // Items keep one callback for their whole life, so the list's parent can
  // pass a new function each render without drawing every item again.
  const onSelectRef = useRef(onSelect);
  onSelectRef.current = onSelect;
  const select = useCallback((id: Id) => onSelectRef.current(id), []);
  const closeMenu = useCallback(() => setMenu(null), []);

  const allGroups = groupByDay(filterChats(chats, search), now);
  const [limit, setLimit] = useState(LIST_STEP);
  const groups: typeof allGroups = [];
  let left = limit;
  for (const g of allGroups) {
    if (left <= 0) break;
    const items = g.items.length > left ? g.items.slice(0, left) : g.items;
    left -= items.length;
    groups.push(items === g.items ? g : { ...g, items });
  }
  const more = allGroups.reduce((n, g) => n + g.items.length, 0) > limit;
  const bodyRef = useRef<HTMLDivElement>(null);
  const drawMoreIfNear = () => {
    const el = bodyRef.current;
    if (more && el && el.clientHeight > 0 && el.scrollHeight - el.scrollTop - el.clientHeight < MORE_DISTANCE) {
      setLimit((n) => n + LIST_STEP);
    }
  };
  useLayoutEffect(drawMoreIfNear);

  return (
    <section className="view chats-view">
      <header className="view-header" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick}>
        <h1 className="view-title">{CHATS_TITLE}</h1>
        <div className="chat-header-spacer" />
        <button type="button" className="icon-btn" title={CHATS_NEW} aria-label={CHATS_NEW} onClick={onNewChat}>
          <Plus size={16} aria-hidden />
        </button>
      </header>
      <div className="chats-search">
        <Search size={14} className="chats-search-icon" aria-hidden />
        <input
          className="input"
          type="search"
          placeholder={CHATS_SEARCH}
          aria-label={CHATS_SEARCH}
          spellCheck={false}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      <div className="view-body chats-body" ref={bodyRef} onScroll={drawMoreIfNear}>
        {chats.length === 0 ? (
          <div className="empty-state">
            <div>{CHATS_EMPTY}</div>
            <button type="button" className="btn primary" onClick={onNewChat}>
              {CHATS_PICK_CHARACTER}
            </button>
          </div>
        ) : groups.length === 0 ? (
          <div className="empty-state">{CHATS_NO_MATCH}</div>
        ) : (
          groups.map((g) => (
            <div key={g.key} className="chat-group" role="group" aria-label={GROUP_LABELS[g.key]}>
              <div className="chat-group-label">{GROUP_LABELS[g.key]}</div>
              {g.items.map((chat) =>
                renaming?.id === chat.id ? (
                  <RenameRow
                    key={chat.id}
                    chat={chat}
                    title={renaming.title}
                    onTitle={(title) => {
                      const next = { id: chat.id, title };
                      renamingRef.current = next;
                      setRenaming(next);
                    }}
                    onCommit={() => commit(chat.id)}
                    onAbandon={abandon}
                    onBlur={() => onRenameBlur(chat.id)}
                  />
                ) : (
                  <ChatItem
                    key={chat.id}
                    chat={chat}
                    active={chat.id === selectedId}
                    label={timeLabel(chat.updatedAt, now)}
                    onSelect={select}
                    onMenu={openMenu}
                  />
                ),
              )}
            </div>
          ))
        )}
      </div>
      {menu && (
        <ContextMenu
          at={menu}
          onClose={closeMenu}
          onRename={() => startRename(menu.chat)}
          onPin={() => onPinChat(menu.chat.id, !menu.chat.pinned)}
          onDelete={() => onDeleteChat(menu.chat.id)}
        />
      )}
    </section>
  );
}
