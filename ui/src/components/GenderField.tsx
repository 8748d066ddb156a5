import type { Gender } from '../lib/creatorDraft';
import { GENDER_FEMALE, GENDER_MALE } from '../texts/creator';
import Segmented from './Segmented';

const GENDERS = [
  { id: 'female', label: GENDER_FEMALE },
  { id: 'male', label: GENDER_MALE },
] as const satisfies readonly { id: Gender; label: string }[];

export interface GenderFieldProps {
  /** The field's caption, also the group's accessible name. */
  label: string;
  /** A draft's gender; a value other than the two marks neither. */
  value: string | null;
  onChange: (gender: Gender) => void;
  disabled?: boolean;
}

/** A character's gender as a female/male choice under a field caption. */
export default function GenderField({ label, value, onChange, disabled }: GenderFieldProps) {
  const marked = GENDERS.find((g) => g.id === value)?.id ?? null;
  return (
    <div className="field">
      <span className="field-label">{label}</span>
      <Segmented kind="group" items={GENDERS} value={marked} onSelect={onChange} label={label} disabled={disabled} />
    </div>
  );
}
