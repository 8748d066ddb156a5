import { ageFromInput } from '../lib/creator';

export interface AgeFieldProps {
  label: string;
  value: number;
  onChange: (age: number) => void;
  /** Upper bound; none when not given. */
  max?: number;
  disabled?: boolean;
  id: string;
}

/** A number field for an age: typed values are rounded, negative ones become 0, empty counts as 0. */
export default function AgeField({ label, value, onChange, max, disabled, id }: AgeFieldProps) {
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="input"
        type="number"
        min={0}
        max={max}
        step={1}
        value={value}
        disabled={disabled}
        onChange={(e) => {
          const age = ageFromInput(e.target.value, max);
          if (age !== null) onChange(age);
        }}
      />
    </div>
  );
}
