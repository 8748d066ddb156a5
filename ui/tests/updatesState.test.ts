import { describe, expect, it } from 'vitest';
import type { ReleaseEntry, UpdateCheck } from '../src/api/types';
import { dialogBlocks, initialUpdatesState, updatesReducer, type UpdatesAction, type UpdatesState } from '../src/state/updates';

const check = (over: Partial<UpdateCheck> = {}): UpdateCheck => ({
  currentVersion: '1.0.0',
  latestVersion: '1.1.0',
  updateAvailable: true,
  required: false,
  downloadUrl: 'https://example.invalid/vennic.deb',
  notes: 'Исправления.',
  publishedAt: '2026-12-01T00:00:00Z',
  mandatory: false,
  minimumVersion: '',
  releases: [],
  ...over,
});
const optional = check();
const required = check({ required: true, mandatory: true });
const requiredHttp = check({ required: true, downloadUrl: 'http://example.invalid/vennic.deb' });
const current = check({ updateAvailable: false, latestVersion: '1.0.0' });
const history: ReleaseEntry[] = [];

const run = (actions: UpdatesAction[], from: UpdatesState = initialUpdatesState) => actions.reduce(updatesReducer, from);

describe('the update state', () => {
  it.each<[string, UpdatesAction[], Partial<UpdatesState>]>([
    ['a check by the user runs until it ends', [{ type: 'checkStarted' }], { checking: true }],
    ['and ends', [{ type: 'checkStarted' }, { type: 'checkEnded' }], { checking: false }],
    ['an announced optional update shows the banner', [{ type: 'checked', update: optional, announce: true }],
      { update: optional, bannerShown: true, dialogOpen: false }],
    ['a postponed one does not', [{ type: 'checked', update: optional, announce: false }],
      { update: optional, bannerShown: false }],
    ['a later silent check keeps a banner already shown',
      [{ type: 'checked', update: optional, announce: true }, { type: 'checked', update: optional, announce: false }],
      { bannerShown: true }],
    ['nothing newer any more hides a stale banner',
      [{ type: 'checked', update: optional, announce: true }, { type: 'checked', update: current, announce: true }],
      { update: current, bannerShown: false }],
    ['a required update opens the dialog over the history, without a banner',
      [{ type: 'checked', update: optional, announce: true }, { type: 'historyLoaded', history },
        { type: 'checked', update: required, announce: false }],
      { update: required, bannerShown: false, dialogOpen: true, history: null }],
    ['opening the dialog hides the banner and leaves the history',
      [{ type: 'checked', update: optional, announce: true }, { type: 'historyLoaded', history }, { type: 'openDialog' }],
      { bannerShown: false, dialogOpen: true, history: null }],
    ['the history opens the dialog', [{ type: 'historyLoaded', history }], { dialogOpen: true, history }],
    ['an optional update closes', [{ type: 'checked', update: optional, announce: true }, { type: 'openDialog' }, { type: 'closeDialog' }],
      { dialogOpen: false }],
    ['a required one never closes; leaving its history returns to it',
      [{ type: 'checked', update: required, announce: false }, { type: 'historyLoaded', history }, { type: 'closeDialog' }],
      { dialogOpen: true, history: null }],
    ['a required one without a safe download closes',
      [{ type: 'checked', update: requiredHttp, announce: false }, { type: 'closeDialog' }], { dialogOpen: false }],
    ['postponing hides the banner and the dialog',
      [{ type: 'checked', update: optional, announce: true }, { type: 'openDialog' }, { type: 'postponed' }],
      { bannerShown: false, dialogOpen: false }],
    ['postponing leaves a required update open',
      [{ type: 'checked', update: required, announce: false }, { type: 'postponed' }], { dialogOpen: true }],
    ['the lock closes even a required update and its history',
      [{ type: 'checked', update: required, announce: false }, { type: 'historyLoaded', history }, { type: 'locked' }],
      { dialogOpen: false, history: null, update: required }],
  ])('%s', (_, actions, expected) => {
    expect(run(actions)).toMatchObject(expected);
  });

  it.each<[string, UpdateCheck | null, ReleaseEntry[] | null, boolean]>([
    ['no check', null, null, false],
    ['an optional update', optional, null, false],
    ['a required update', required, null, true],
    ['its history', required, history, false],
    ['a required update without a safe download', requiredHttp, null, false],
    ['a required update that is not newer', check({ required: true, updateAvailable: false }), null, false],
  ])('blocks the window: %s', (_, update, shown, blocks) => {
    expect(dialogBlocks(update, shown)).toBe(blocks);
  });
});
