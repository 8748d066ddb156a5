import { CircleAlert, CircleCheck, Info } from 'lucide-react';
import type { Toast } from '../state/notifications';
import './Toasts.css';

const ICONS = { success: CircleCheck, error: CircleAlert, info: Info } as const;

export interface ToastsProps {
  toasts: Toast[];
}

export default function Toasts({ toasts }: ToastsProps) {
  return (
    <div className="toasts" aria-live="polite">
      {toasts.map((t) => {
        const Icon = ICONS[t.kind];
        return (
          <div key={t.id} className={`toast toast-${t.kind}`} role={t.kind === 'error' ? 'alert' : 'status'}>
            <Icon size={15} className="toast-icon" aria-hidden="true" />
            <span className="toast-text">{t.text}</span>
          </div>
        );
      })}
    </div>
  );
}
