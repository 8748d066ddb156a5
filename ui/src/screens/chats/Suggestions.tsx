import { Flame, Sparkles, X } from 'lucide-react';
import { useCallback, useRef } from 'react';
import {
  CLOSE,
  SUGGEST,
  SUGGEST_CATEGORIES,
  SUGGEST_IMPROVE_HEAD,
  SUGGEST_LOADING,
  SUGGEST_NONE,
  SUGGEST_NSFW_BADGE,
  SUGGEST_NSFW_GROUP,
  SUGGEST_NSFW_HEAD,
  variantCount,
} from '../../texts/chats';
import { useMenuDismiss } from './useMenuDismiss';

export type CategoryId = (typeof SUGGEST_CATEGORIES)[number]['id'];

export interface SuggestPanelState {
  category: CategoryId;
  variants: string[];
  error: string | null;
}

interface MenuProps {
  open: boolean;
  nsfw: boolean;
  /** "improve" is offered only for a draft that is not blank. */
  canImprove: boolean;
  disabled: boolean;
  onToggle: () => void;
  onClose: () => void;
  onChoose: (id: CategoryId) => void;
}

type Category = (typeof SUGGEST_CATEGORIES)[number];

function Item({ c, onChoose, badge }: { c: Category; onChoose: (id: CategoryId) => void; badge?: boolean }) {
  return (
    <button type="button" role="menuitem" className="menu-item two-line" onClick={() => onChoose(c.id)}>
      <span className="chat-menu-label">
        {c.label}
        {badge && <span className="badge accent suggest-badge">{SUGGEST_NSFW_BADGE}</span>}
      </span>
      <span className="chat-menu-hint">{c.hint}</span>
    </button>
  );
}

/** The "Подсказать" trigger with its menu of categories. */
export function SuggestMenu({ open, nsfw, canImprove, disabled, onToggle, onClose, onChoose }: MenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => onClose(), [onClose]);
  useMenuDismiss(ref, open, close);
  const plain = SUGGEST_CATEGORIES.filter((c) => !c.nsfw && c.id !== 'improve');
  const adult = SUGGEST_CATEGORIES.filter((c) => c.nsfw);
  const improve = SUGGEST_CATEGORIES.find((c) => c.id === 'improve')!;
  return (
    <div className="suggest" ref={ref}>
      <button type="button" className="btn small ghost" aria-haspopup="menu" aria-expanded={open} disabled={disabled} onClick={onToggle}>
        <Sparkles size={13} aria-hidden />
        {SUGGEST}
      </button>
      {open && (
        <div className="chat-pop suggest-menu" role="menu">
          {plain.map((c) => (
            <Item key={c.id} c={c} onChoose={onChoose} />
          ))}
          {nsfw && (
            <div className="suggest-nsfw" role="group" aria-label={SUGGEST_NSFW_GROUP}>
              <div className="suggest-nsfw-head">
                <Flame size={12} aria-hidden />
                {SUGGEST_NSFW_HEAD}
              </div>
              {adult.map((c) => (
                <Item key={c.id} c={c} onChoose={onChoose} badge />
              ))}
            </div>
          )}
          {canImprove && <Item c={improve} onChoose={onChoose} />}
        </div>
      )}
    </div>
  );
}

interface PanelProps {
  panel: SuggestPanelState;
  loading: boolean;
  onClose: () => void;
  onPick: (text: string) => void;
}

/** The variants that came back for one category. */
export function SuggestPanel({ panel, loading, onClose, onPick }: PanelProps) {
  const head =
    panel.category === 'improve'
      ? SUGGEST_IMPROVE_HEAD
      : SUGGEST_CATEGORIES.find((c) => c.id === panel.category)!.label;
  const count = !loading && panel.variants.length > 0 ? variantCount(panel.variants.length) : '';
  return (
    <div className="suggest-panel">
      <div className="suggest-panel-head">
        <span>
          {head}
          {count}
        </span>
        <button type="button" className="icon-btn" title={CLOSE} aria-label={CLOSE} onClick={onClose}>
          <X size={13} aria-hidden />
        </button>
      </div>
      <div className="suggest-panel-body">
        {loading ? (
          <div className="suggest-loading">
            <span className="spinner small" aria-hidden />
            {SUGGEST_LOADING}
          </div>
        ) : panel.error ? (
          <div className="suggest-error">{panel.error}</div>
        ) : panel.variants.length > 0 ? (
          panel.variants.map((v, i) => (
            <button key={i} type="button" className="suggest-variant" onClick={() => onPick(v)}>
              <span className="suggest-variant-n">{i + 1}</span>
              <span className="suggest-variant-text">{v}</span>
            </button>
          ))
        ) : (
          <div className="suggest-none">{SUGGEST_NONE}</div>
        )}
      </div>
    </div>
  );
}
