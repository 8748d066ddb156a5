import { AGE_MAX, ageFromInput } from '../lib/creator';

export interface AgeFieldProps {
  label: string;
  value: number;
  onChange: (age: number) => void;
  disabled?: boolean;
  id: string;
}

/** A number field for an age: typed values are rounded into 0..AGE_MAX, empty counts as 0. */
export default function AgeField({ label, value, onChange, disabled, id }: AgeFieldProps) {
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
        max={AGE_MAX}
        step={1}
        value={value}
        disabled={disabled}
        onChange={(e) => {
          const age = ageFromInput(e.target.value);
          if (age !== null) onChange(age);
        }}
      />
    </div>
  );
}
