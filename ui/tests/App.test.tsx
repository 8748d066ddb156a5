import { render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import App from '../src/App';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

describe('App boot', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  it('shows the brand while it asks the back end for the lock state', async () => {
    let answer!: (value: unknown) => void;
    bridge.on('security_status', () => new Promise((r) => (answer = r)));
    render(<App />);

    expect(screen.getByRole('img', { name: 'Vennic' }).getAttribute('src')).toBe('/assets/app-icon-Bn5XmMDT.png');
    expect(screen.getByRole('status')).toBeTruthy();
    await waitFor(() => expect(bridge.calls).toEqual([{ cmd: 'security_status', args: {} }]));

    answer({ pinEnabled: false, locked: false });
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull());
  });

  it('finishes booting when the call fails', async () => {
    bridge.on('security_status', () => {
      throw 'Command security_status not found';
    });
    render(<App />);
    await waitFor(() => expect(bridge.calls.map((c) => c.cmd)).toContain('get_settings'));
  });
});
