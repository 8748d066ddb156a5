import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import GenderField from '../src/components/GenderField';
import Segmented, { type SegmentedKind } from '../src/components/Segmented';

const ITEMS = [
  { id: 'short', label: 'Коротко' },
  { id: 'medium', label: 'Средне' },
  { id: 'long', label: 'Длинно' },
] as const;

const buttons = () => screen.getAllByText(/Коротко|Средне|Длинно/).map((b) => b.closest('button')!);

describe('Segmented', () => {
  // Each kind: the group's role, each item's role and the attribute that marks it.
  it.each<[SegmentedKind, string | null, string | null, string | null]>([
    ['tabs', 'tablist', 'tab', 'aria-selected'],
    ['radio', 'radiogroup', 'radio', 'aria-checked'],
    ['group', 'group', null, 'aria-pressed'],
    ['buttons', null, null, 'aria-pressed'],
    ['plain', null, null, null],
  ])('%s: marks the chosen item and reports a press', (kind, groupRole, itemRole, mark) => {
    const onSelect = vi.fn();
    const { container } = render(<Segmented kind={kind} items={ITEMS} value="medium" onSelect={onSelect} label="Длина" />);
    const group = container.firstElementChild!;
    expect(group.className).toBe('segmented');
    expect(group.getAttribute('role')).toBe(groupRole);
    expect(group.getAttribute('aria-label')).toBe('Длина');
    const items = buttons();
    expect(items.map((b) => b.getAttribute('role'))).toEqual([itemRole, itemRole, itemRole]);
    expect(items.map((b) => (mark ? b.getAttribute(mark) : null))).toEqual(
      mark ? ['false', 'true', 'false'] : [null, null, null],
    );
    expect(items.map((b) => b.classList.contains('active'))).toEqual([false, true, false]);
    expect(items.every((b) => b.type === 'button')).toBe(true);

    fireEvent.click(items[2]);
    fireEvent.click(items[1]);
    expect(onSelect.mock.calls).toEqual([['long'], ['medium']]);
  });

  it('marks nothing for a value no item has, and a disabled group takes no press', () => {
    const onSelect = vi.fn();
    render(<Segmented kind="tabs" items={ITEMS} value={null} onSelect={onSelect} disabled />);
    const items = buttons();
    expect(items.map((b) => b.getAttribute('aria-selected'))).toEqual(['false', 'false', 'false']);
    expect(items.some((b) => b.classList.contains('active'))).toBe(false);
    fireEvent.click(items[0]);
    expect(onSelect).not.toHaveBeenCalled();
  });

  it('keeps a place\'s own classes beside "active"', () => {
    const { container } = render(
      <Segmented kind="tabs" className="creator-tabs" itemClassName="creator-tab" items={ITEMS} value="short" onSelect={() => {}} />,
    );
    expect(container.firstElementChild!.className).toBe('creator-tabs');
    expect(buttons().map((b) => b.className)).toEqual(['creator-tab active', 'creator-tab', 'creator-tab']);
  });
});

describe('GenderField', () => {
  it.each([
    ['female', ['true', 'false']],
    ['male', ['false', 'true']],
    ['nonbinary', ['false', 'false']],
    [null, ['false', 'false']],
  ])('%s marks %j and a press reports the gender', (value, pressed) => {
    const onChange = vi.fn();
    render(<GenderField label="Пол" value={value} onChange={onChange} />);
    const group = screen.getByRole('group', { name: 'Пол' });
    expect(screen.getByText('Пол', { selector: '.field-label' })).toBeTruthy();
    const choices = [screen.getByRole('button', { name: 'Женщина' }), screen.getByRole('button', { name: 'Мужчина' })];
    expect(choices.every((b) => group.contains(b))).toBe(true);
    expect(choices.map((b) => b.getAttribute('aria-pressed'))).toEqual(pressed);
    fireEvent.click(choices[1]);
    expect(onChange).toHaveBeenCalledWith('male');
  });
});
