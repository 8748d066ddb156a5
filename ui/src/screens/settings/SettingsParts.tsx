import { TriangleAlert } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import * as T from '../../texts/settings';

// The pieces every settings tab is built from.

export function Section({
  title,
  icon,
  action,
  children,
}: {
  title: string;
  icon?: ReactNode;
  action?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="settings-section">
      <div className="settings-section-bar">
        <h3 className="settings-section-head">
          {icon}
          {title}
        </h3>
        {action}
      </div>
      {children}
    </section>
  );
}

/** A labelled control: the label names only the control; hints follow it. */
export function Field({
  label,
  hint,
  children,
}: {
  label: ReactNode;
  hint?: ReactNode;
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      {children(id)}
      {hint}
    </div>
  );
}

export function Spinning({ busy, icon }: { busy: boolean; icon: ReactNode }) {
  return busy ? <span className="spinner small" aria-hidden /> : <>{icon}</>;
}

/** Shown under the key and under the API address while the address is plain http to another host. */
export function UnencryptedWarning({ shown }: { shown: boolean }) {
  if (!shown) return null;
  return (
    <span className="settings-warning">
      <TriangleAlert size={12} aria-hidden />
      {T.UNENCRYPTED_WARNING}
    </span>
  );
}
