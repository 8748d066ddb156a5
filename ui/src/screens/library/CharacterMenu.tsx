import { Copy, Download, Trash2, User } from 'lucide-react';
import { useEffect, useRef } from 'react';
import type { CharacterSummary } from '../../api/types';
import * as T from '../../texts/library';

export interface MenuState {
  character: CharacterSummary;
  x: number;
  y: number;
}

interface MenuProps {
  menu: MenuState;
  onClose: () => void;
  onOpen: () => void;
  onDownload: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
}

/** The context menu of a tile: open, download, duplicate, delete; Escape or a press outside closes it. */
export function CharacterMenu({ menu, onClose, onOpen, onDownload, onDuplicate, onDelete }: MenuProps) {
  const firstItem = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    firstItem.current?.focus();
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  // Every item closes the menu before it acts.
  const item = (action: () => void) => () => {
    onClose();
    action();
  };

  return (
    <>
      <div
        className="context-menu-layer"
        onMouseDown={onClose}
        onContextMenu={(event) => {
          event.preventDefault();
          onClose();
        }}
      />
      <div className="menu character-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
        <button ref={firstItem} type="button" role="menuitem" className="menu-item" onClick={item(onOpen)}>
          <User size={14} />
          {T.MENU_OPEN}
        </button>
        <button type="button" role="menuitem" className="menu-item" onClick={item(onDownload)}>
          <Download size={14} />
          {T.MENU_DOWNLOAD}
        </button>
        <button type="button" role="menuitem" className="menu-item" onClick={item(onDuplicate)}>
          <Copy size={14} />
          {T.MENU_DUPLICATE}
        </button>
        <div className="menu-sep" role="separator" />
        <button type="button" role="menuitem" className="menu-item danger" onClick={item(onDelete)}>
          <Trash2 size={14} />
          {T.MENU_DELETE}
        </button>
      </div>
    </>
  );
}
