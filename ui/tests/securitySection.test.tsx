import { configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import SecuritySection from '../src/screens/settings/SecuritySection';
import * as T from '../src/texts/settings';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

// A loaded machine renders slowly; waiting longer costs nothing when it is not.
configure({ asyncUtilTimeout: 5000 });

/** The section as the dialog holds it: the PIN state follows onPinChanged. */
function Host({ initial, onPinChanged }: { initial: boolean; onPinChanged: (enabled: boolean) => void }) {
  const [pin, setPin] = useState(initial);
  const [minutes, setMinutes] = useState(5);
  return (
    <SecuritySection
      pinEnabled={pin}
      autoLockMinutes={minutes}
      onAutoLockChange={setMinutes}
      onPinChanged={(enabled) => {
        setPin(enabled);
        onPinChanged(enabled);
      }}
      onLockNow={() => {}}
    />
  );
}

const pinSwitch = () => screen.getByRole('switch', { name: T.PIN_ROW });
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const commands = (bridge: FakeBridge) => bridge.calls.map((c) => c.cmd);

describe('security section', () => {
  let bridge: FakeBridge;
  let changed: ReturnType<typeof vi.fn<(enabled: boolean) => void>>;
  beforeEach(() => {
    bridge = installFakeBridge();
    changed = vi.fn<(enabled: boolean) => void>();
  });

  it('enables a PIN: digits filtered, local checks in order and nothing sent, then the success view', async () => {
    const user = userEvent.setup();
    bridge.on('set_pin', () => null);
    render(<Host initial={false} onPinChanged={changed} />);
    const select = screen.getByRole('combobox', { name: T.AUTO_LOCK }) as HTMLSelectElement;
    expect(select.disabled).toBe(true);
    expect(screen.getByText(T.AUTO_LOCK_HINT_OFF)).toBeTruthy();

    await user.click(pinSwitch());
    expect(pinSwitch().getAttribute('aria-checked')).toBe('false'); // the switch opens the form, it does not flip
    expect(pinSwitch()).toHaveProperty('disabled', true);
    expect(document.activeElement).toBe(field(T.NEW_PIN));
    expect(screen.queryByLabelText(T.CURRENT_PIN)).toBeNull();

    fireEvent.change(field(T.NEW_PIN), { target: { value: '12a3456' } });
    expect(field(T.NEW_PIN).value).toBe('1234');

    const submit = () => user.click(screen.getByRole('button', { name: T.ENABLE_PIN }));
    fireEvent.change(field(T.NEW_PIN), { target: { value: '123' } });
    fireEvent.change(field(T.REPEAT_PIN), { target: { value: '124' } });
    await submit();
    expect(screen.getByRole('alert').textContent).toBe(T.PIN_NOT_FOUR_DIGITS);
    fireEvent.change(field(T.NEW_PIN), { target: { value: '1234' } });
    await submit();
    expect(screen.getByRole('alert').textContent).toBe(T.PIN_MISMATCH);
    expect(commands(bridge)).toEqual([]);

    fireEvent.change(field(T.REPEAT_PIN), { target: { value: '1234' } });
    await submit();
    await screen.findByText(T.PIN_ENABLED);
    expect(bridge.calls).toEqual([{ cmd: 'set_pin', args: { pin: '1234', currentPin: null } }]);
    expect(changed).toHaveBeenCalledWith(true);
    expect(screen.queryByRole('alert')).toBeNull();
    // The PIN-set view: the three buttons and an enabled auto-lock select.
    for (const name of [T.CHANGE_PIN, T.DISABLE_PIN, T.LOCK_NOW]) expect(screen.getByRole('button', { name })).toBeTruthy();
    expect((screen.getByRole('combobox', { name: T.AUTO_LOCK }) as HTMLSelectElement).disabled).toBe(false);
    expect(screen.getByText(T.AUTO_LOCK_HINT_ON)).toBeTruthy();
  });

  it('keeps the form and what was typed when the current PIN is wrong; changes on the right one', async () => {
    const user = userEvent.setup();
    let attempts = 0;
    bridge.on('set_pin', () => {
      if (attempts++ === 0) throw 'Неверный текущий PIN';
      return null;
    });
    render(<Host initial onPinChanged={changed} />);
    await user.click(screen.getByRole('button', { name: T.CHANGE_PIN }));
    expect(document.activeElement).toBe(field(T.CURRENT_PIN));
    expect(screen.getByRole('combobox', { name: T.AUTO_LOCK })).toHaveProperty('disabled', true);

    fireEvent.change(field(T.NEW_PIN), { target: { value: '5678' } });
    fireEvent.change(field(T.REPEAT_PIN), { target: { value: '5678' } });
    await user.click(screen.getByRole('button', { name: T.CHANGE_PIN }));
    expect(screen.getByRole('alert').textContent).toBe(T.PIN_CURRENT_MISSING);
    expect(bridge.calls).toEqual([]);

    fireEvent.change(field(T.CURRENT_PIN), { target: { value: '0000' } });
    await user.click(screen.getByRole('button', { name: T.CHANGE_PIN }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Неверный текущий PIN'));
    expect(field(T.CURRENT_PIN).value).toBe('0000');
    expect(field(T.NEW_PIN).value).toBe('5678');
    expect(changed).not.toHaveBeenCalled();

    fireEvent.change(field(T.CURRENT_PIN), { target: { value: '1234' } });
    await user.click(screen.getByRole('button', { name: T.CHANGE_PIN }));
    await screen.findByText(T.PIN_CHANGED);
    expect(bridge.calls[1]).toEqual({ cmd: 'set_pin', args: { pin: '5678', currentPin: '1234' } });
    expect(changed).toHaveBeenCalledWith(true);
    expect(screen.queryByLabelText(T.NEW_PIN)).toBeNull();
  });

  it('disables the PIN from the switch; the form cancels back to idle', async () => {
    const user = userEvent.setup();
    bridge.on('disable_pin', () => null);
    render(<Host initial onPinChanged={changed} />);
    await user.click(screen.getByRole('button', { name: T.DISABLE_PIN }));
    fireEvent.change(field(T.CURRENT_PIN), { target: { value: '99' } });
    await user.click(screen.getByRole('button', { name: T.CANCEL }));
    expect(screen.queryByLabelText(T.CURRENT_PIN)).toBeNull();

    await user.click(pinSwitch());
    expect(field(T.CURRENT_PIN).value).toBe(''); // a new form starts empty
    expect(screen.queryByLabelText(T.NEW_PIN)).toBeNull();
    fireEvent.change(field(T.CURRENT_PIN), { target: { value: '1234' } });
    await user.click(screen.getByRole('button', { name: T.DISABLE_PIN }));
    await screen.findByText(T.PIN_DISABLED);
    expect(bridge.calls).toEqual([{ cmd: 'disable_pin', args: { currentPin: '1234' } }]);
    expect(changed).toHaveBeenCalledWith(false);
    expect(pinSwitch().getAttribute('aria-checked')).toBe('false');
  });

  it('offers the auto-lock choices and passes the minutes as a number', async () => {
    const onChange = vi.fn();
    render(
      <SecuritySection pinEnabled autoLockMinutes={7} onAutoLockChange={onChange} onPinChanged={() => {}} onLockNow={() => {}} />,
    );
    const select = screen.getByRole('combobox', { name: T.AUTO_LOCK }) as HTMLSelectElement;
    // A stored value outside the choices is shown as itself, before them.
    expect([...select.options].map((o) => o.textContent)).toEqual([
      T.otherAutoLock(7),
      ...T.AUTO_LOCK_CHOICES.map((c) => c.label),
    ]);
    fireEvent.change(select, { target: { value: '0' } });
    expect(onChange).toHaveBeenCalledWith(0);
  });
});
