import { Check, Eye, EyeOff, KeyRound, Lock, Sparkles, Upload } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { CommandClient, errorText } from '../../api/client';
import {
  listenDragDrop,
  openFileDialog,
  readClipboardText,
  startWindowDrag,
  toggleMaximizeOnDoubleClick,
} from '../../api/shell';
import type { Id, Settings, SettingsWithKey } from '../../api/types';
import AppLogo from '../../components/AppLogo';
import { useModalFocus } from '../../components/Modal';
import { DEFAULT_MODEL, RECOMMENDED_MODELS } from '../../lib/models';
import { candidateModels, classifyKeyError, initialLanguage, initialName, withTimeout } from '../../lib/onboarding';
import { modelServiceSite } from '../../lib/settingsDraft';
import * as T from '../../texts/onboarding';
import { useFullWindowLayer } from '../../state/layers';
import { CARD_LANGUAGES } from '../../texts/settings';
import './Onboarding.css';

export interface OnboardingProps {
  settings: SettingsWithKey;
  /** Reads settings and lists again, closes onboarding, opens the character when given. */
  onFinish: (characterId: Id | null) => void | Promise<void>;
}

/** The languages offered here: the card languages without Arabic and Hindi. */
export const ONBOARDING_LANGUAGES = CARD_LANGUAGES.slice(0, 13);

/** How long one candidate model's key test may take before the step gives up. */
export const KEY_TEST_TIMEOUT_MS = 60_000;
/** The failure a test that never answers counts as (it reads as no connection). */
const KEY_TEST_TIMED_OUT = 'Нет соединения с nano-gpt: timeout';

type Step = 1 | 2 | 3;

function settingsOnly(settings: SettingsWithKey): Settings {
  const { hasApiKey: _ignored, ...rest } = settings;
  return rest;
}

const isPng = (path: string) => path.toLowerCase().endsWith('.png');

function Progress({ step }: { step: Step }) {
  return (
    <div className="onboarding-progress">
      <ol className="onboarding-steps">
        {T.STEP_NAMES.map((name, i) => {
          const n = i + 1;
          const state = n < step ? 'done' : n === step ? 'current' : 'next';
          return (
            <li key={name} className={`onboarding-step ${state}`} aria-current={n === step ? 'step' : undefined}>
              <span className="onboarding-step-mark">{n < step ? <Check size={11} strokeWidth={3} aria-hidden /> : n}</span>
              {name}
            </li>
          );
        })}
      </ol>
      <span className="onboarding-step-count">{T.stepOf(step)}</span>
    </div>
  );
}

function ErrorLine({ error }: { error: string | null }) {
  if (error === null) return null;
  return (
    <div className="form-error onboarding-error" role="alert">
      {error}
    </div>
  );
}

function Block({ icon, title, text, children }: { icon: ReactNode; title: string; text: string; children?: ReactNode }) {
  return (
    <div className="onboarding-block">
      <span className="onboarding-block-icon" aria-hidden>
        {icon}
      </span>
      <div className="onboarding-block-text">
        <div className="onboarding-block-title">{title}</div>
        <div className="field-hint">{text}</div>
      </div>
      {children}
    </div>
  );
}

/** The first-run flow: the key, the profile, a first character. */
export default function Onboarding({ settings, onFinish }: OnboardingProps) {
  useFullWindowLayer();
  const layer = useRef<HTMLDivElement>(null);
  useModalFocus(layer);
  const [step, setStep] = useState<Step>(1);
  const [key, setKey] = useState('');
  const [keyShown, setKeyShown] = useState(false);
  const [name, setName] = useState(() => initialName(settings.userName));
  const [language, setLanguage] = useState(() =>
    initialLanguage(
      typeof navigator === 'undefined' ? undefined : navigator.language,
      settings.targetLang,
      ONBOARDING_LANGUAGES.map((l) => l.code),
    ),
  );
  const [model, setModel] = useState(() => (settings.chatModel === '' ? DEFAULT_MODEL : settings.chatModel));
  const [age, setAge] = useState(settings.userAge);
  const [description, setDescription] = useState(settings.userDescription);
  const [busy, setBusyState] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [dragOver, setDragOver] = useState(false);
  // Read by the drop handler, which outlives any one render.
  const busyRef = useRef(false);
  const setBusy = (value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  };

  const goTo = (next: Step) => {
    setError(null);
    setStep(next);
  };

  // Step 1.

  const connect = async () => {
    if (busyRef.current) return;
    const trimmed = key.trim();
    if (trimmed === '') {
      setError(T.KEY_MISSING);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await CommandClient.setApiKey(trimmed);
    } catch (e) {
      // Nothing was tested yet: a failure to store the key is shown as it came.
      setError(errorText(e));
      setBusy(false);
      return;
    }
    try {
      let chosen: string | null = null;
      let lastFailure: string | null = null;
      for (const candidate of candidateModels(settings, RECOMMENDED_MODELS.map((m) => m.id))) {
        try {
          await withTimeout(CommandClient.testApiKey(trimmed, candidate), KEY_TEST_TIMEOUT_MS, KEY_TEST_TIMED_OUT);
          chosen = candidate;
          break;
        } catch (e) {
          lastFailure = errorText(e);
          // A silent service stays silent for every model: waiting another
          // minute per candidate would only hold the user longer.
          if (lastFailure === KEY_TEST_TIMED_OUT) break;
        }
      }
      if (chosen === null) throw lastFailure ?? T.KEY_TEST_FAILED;
      setModel(chosen);
      await CommandClient.saveSettings({ ...settingsOnly(settings), chatModel: chosen, translationModel: chosen });
      goTo(2);
    } catch (e) {
      setError(classifyKeyError(errorText(e)));
    } finally {
      setBusy(false);
    }
  };

  const paste = async () => {
    let text: string;
    try {
      text = (await readClipboardText()).trim();
    } catch {
      setError(T.CLIPBOARD_FAILED);
      return;
    }
    if (text === '') {
      setError(T.CLIPBOARD_EMPTY);
      return;
    }
    setKey(text);
    setError(null);
  };

  const openGuide = async () => {
    try {
      await CommandClient.openExternal(modelServiceSite(settings.baseUrl));
    } catch {
      // The key step shows only its own texts; the link simply does nothing.
    }
  };

  // Step 2.

  const saveProfile = async (checkName: boolean) => {
    if (busyRef.current) return;
    if (checkName && name.trim() === '') {
      setError(T.NAME_MISSING);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await CommandClient.saveSettings({
        ...settingsOnly(settings),
        userName: name.trim() === '' ? T.DEFAULT_USER_NAME : name.trim(),
        userAge: age.trim(),
        userDescription: description.trim(),
        targetLang: language,
        chatModel: model,
        translationModel: model,
      });
      goTo(3);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  // Step 3.

  // Runs one way of getting a first character: an id ends the onboarding
  // with it, a text is shown as the error.
  const finishWith = async (run: () => Promise<{ id: Id } | { error: string }>) => {
    if (busyRef.current) return;
    setBusy(true);
    setError(null);
    try {
      const got = await run();
      if ('id' in got) await onFinish(got.id);
      else setError(got.error);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const importPaths = async (paths: string[]) => {
    if (paths.length === 0) return;
    await finishWith(async () => {
      const outcomes = await CommandClient.importCards(paths);
      const imported = outcomes.find((o) => o.character !== null)?.character;
      return imported ? { id: imported.id } : { error: outcomes[0]?.error ?? T.IMPORT_FAILED };
    });
  };

  const choosePng = async () => {
    if (busyRef.current) return;
    let chosen: string | string[] | null;
    try {
      chosen = await openFileDialog({ multiple: false, filters: [{ name: T.CARD_FILTER, extensions: ['png'] }] });
    } catch (e) {
      setError(errorText(e));
      return;
    }
    if (chosen === null) return;
    await importPaths(Array.isArray(chosen) ? chosen : [chosen]);
  };

  const importDemo = () => finishWith(async () => ({ id: (await CommandClient.importDemoCard()).id }));

  const skip = async () => {
    if (busyRef.current) return;
    setBusy(true);
    try {
      await onFinish(null);
    } finally {
      setBusy(false);
    }
  };

  // Only step 3 takes dropped files; the window's own import is off meanwhile.
  const importRef = useRef(importPaths);
  importRef.current = importPaths;
  useEffect(() => {
    if (step !== 3) return;
    const stop = listenDragDrop((event) => {
      if (event.type === 'enter' || event.type === 'over') {
        setDragOver(true);
        return;
      }
      setDragOver(false);
      if (event.type === 'drop' && !busyRef.current) void importRef.current(event.paths.filter(isPng));
    });
    return () => {
      stop();
      setDragOver(false);
    };
  }, [step]);

  const submitKey = (e: FormEvent) => {
    e.preventDefault();
    void connect();
  };

  return (
    <div
      className="full-layer onboarding"
      role="dialog"
      aria-modal="true"
      aria-label={T.PRODUCT_NAME}
      tabIndex={-1}
      ref={layer}
      onMouseDown={startWindowDrag}
      onDoubleClick={toggleMaximizeOnDoubleClick}
    >
      <div className="onboarding-card anim-pop">
        <div className="onboarding-brand">
          <AppLogo size={72} />
          <div className="onboarding-product">{T.PRODUCT_NAME}</div>
        </div>

        {step === 1 && (
          <form className="onboarding-body" onSubmit={submitKey} noValidate>
            <h1 className="onboarding-title">{T.KEY_TITLE}</h1>
            <p className="onboarding-lead">{T.KEY_LEAD}</p>
            <Block icon={<KeyRound size={16} />} title={T.KEY_BLOCK_TITLE} text={T.KEY_BLOCK_TEXT}>
              <button type="button" className="link-btn" onClick={openGuide}>
                {T.HOW_TO_GET_KEY}
              </button>
            </Block>
            <div className="field">
              <div className="onboarding-key">
                <input
                  className="input onboarding-key-input"
                  type={keyShown ? 'text' : 'password'}
                  placeholder={T.KEY_PLACEHOLDER}
                  aria-label={T.KEY_BLOCK_TITLE}
                  aria-invalid={error !== null}
                  autoFocus
                  autoComplete="off"
                  autoCorrect="off"
                  autoCapitalize="off"
                  spellCheck={false}
                  value={key}
                  onChange={(e) => setKey(e.target.value)}
                />
                <div className="onboarding-key-tools">
                  <button
                    type="button"
                    className="icon-btn small"
                    title={keyShown ? T.HIDE_KEY : T.SHOW_KEY}
                    aria-label={keyShown ? T.HIDE_KEY : T.SHOW_KEY}
                    onClick={() => setKeyShown((s) => !s)}
                  >
                    {keyShown ? <EyeOff size={14} /> : <Eye size={14} />}
                  </button>
                  <button type="button" className="btn small ghost" onClick={paste}>
                    {T.PASTE}
                  </button>
                </div>
              </div>
              <span className="field-hint">{T.KEY_HINT}</span>
            </div>
            <div className="onboarding-trust">
              <Lock size={12} aria-hidden />
              {T.KEY_TRUST}
            </div>
            <ErrorLine error={error} />
            <div className="onboarding-actions">
              <button type="submit" className="btn primary onboarding-wide" disabled={busy}>
                {busy && <span className="spinner small" aria-hidden />}
                {busy ? T.CONNECTING : T.CONNECT}
              </button>
            </div>
          </form>
        )}

        {step === 2 && (
          <form
            className="onboarding-body"
            noValidate
            onSubmit={(e) => {
              e.preventDefault();
              void saveProfile(true);
            }}
          >
            <h1 className="onboarding-title">{T.PROFILE_TITLE}</h1>
            <p className="onboarding-lead">
              {T.PROFILE_LEAD_BEFORE}
              <code>{T.USER_MACRO}</code>
              {T.PROFILE_LEAD_AFTER}
            </p>
            <label className="field">
              <span className="field-label">{T.YOUR_NAME}</span>
              <input
                className="input"
                placeholder={T.NAME_PLACEHOLDER}
                autoFocus
                value={name}
                disabled={busy}
                onChange={(e) => setName(e.target.value)}
              />
            </label>
            <label className="field">
              <span className="field-label">{T.CARD_LANGUAGE}</span>
              <select className="input" value={language} disabled={busy} onChange={(e) => setLanguage(e.target.value)}>
                {ONBOARDING_LANGUAGES.map((l) => (
                  <option key={l.code} value={l.code}>
                    {l.name}
                  </option>
                ))}
              </select>
            </label>
            <details className="onboarding-more">
              <summary>
                {T.MORE}
                <span className="muted">{T.MORE_MUTED}</span>
              </summary>
              <label className="field">
                <span className="field-label">{T.AGE}</span>
                <input
                  className="input"
                  placeholder={T.AGE_PLACEHOLDER}
                  value={age}
                  disabled={busy}
                  onChange={(e) => setAge(e.target.value)}
                />
              </label>
              <label className="field">
                <span className="field-label">{T.DESCRIPTION}</span>
                <textarea
                  className="input"
                  rows={3}
                  placeholder={T.DESCRIPTION_PLACEHOLDER}
                  value={description}
                  disabled={busy}
                  onChange={(e) => setDescription(e.target.value)}
                />
              </label>
            </details>
            <ErrorLine error={error} />
            <div className="onboarding-actions">
              <button type="button" className="btn" disabled={busy} onClick={() => goTo(1)}>
                {T.BACK}
              </button>
              <button type="button" className="link-btn" disabled={busy} onClick={() => void saveProfile(false)}>
                {T.LATER}
              </button>
              <span className="onboarding-spacer" />
              <button type="submit" className="btn primary" disabled={busy}>
                {busy && <span className="spinner small" aria-hidden />}
                {T.NEXT}
              </button>
            </div>
          </form>
        )}

        {step === 3 && (
          <div className="onboarding-body">
            <h1 className="onboarding-title">{T.CHARACTER_TITLE}</h1>
            <p className="onboarding-lead">{T.CHARACTER_LEAD}</p>
            <Block icon={<Sparkles size={16} />} title={T.DEMO_TITLE} text={T.DEMO_TEXT}>
              <button type="button" className="btn small" disabled={busy} onClick={importDemo}>
                {T.DEMO}
              </button>
            </Block>
            <div className={`onboarding-drop${dragOver ? ' is-over' : ''}`}>
              <Upload size={20} aria-hidden />
              <div className="onboarding-block-title">{T.DROP_TITLE}</div>
              <div className="field-hint">{T.DROP_TEXT}</div>
            </div>
            <ErrorLine error={error} />
            <div className="onboarding-actions">
              <button type="button" className="btn" disabled={busy} onClick={() => goTo(2)}>
                {T.BACK}
              </button>
              <span className="onboarding-spacer" />
              <button type="button" className="btn primary" disabled={busy} onClick={choosePng}>
                {busy && <span className="spinner small" aria-hidden />}
                {T.CHOOSE_PNG}
              </button>
            </div>
            <div className="onboarding-skip">
              <button type="button" className="link-btn" disabled={busy} onClick={skip}>
                {T.SKIP}
              </button>
            </div>
          </div>
        )}

        <Progress step={step} />
      </div>
    </div>
  );
}
