import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { CommandClient, errorText } from '../../api/client';
import type { Message } from '../../api/types';
import { trimWhiteSpace } from '../../lib/whitespace';
import { EMPTY_MESSAGE } from '../../texts/chats';
import { armedAction, type ArmKind, type RowActions } from './MessageRow';

interface Armed {
  id: string;
  kind: ArmKind;
}

export interface MessageActionDeps {
  chatId: string;
  setMessages: (update: (list: Message[]) => Message[]) => void;
  setError: (message: string | null) => void;
  isStreaming: () => boolean;
  regenerateFrom: (id: string) => void;
  onChatsChanged: () => void;
  openProfile: () => void;
}

/**
 * Editing a message in place, and the click-twice actions (delete, regenerate
 * from here): the first click arms, the second on the same button runs it.
 */
export function useMessageActions(deps: MessageActionDeps) {
  const { chatId, setMessages, setError } = deps;
  const [editingId, setEditingId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [armed, setArmed] = useState<Armed | null>(null);
  const armedRef = useRef(armed);
  armedRef.current = armed;

  // Arming: any press outside the armed button disarms, seen before the
  // target handles it, so the press that arms another action arms only it.
  useEffect(() => {
    if (!armed) return;
    const key = armedAction(armed.kind, armed.id);
    const onDown = (e: Event) => {
      const hit = e.target instanceof Element ? e.target.closest('[data-armed-action]') : null;
      if (hit?.getAttribute('data-armed-action') !== key) setArmed(null);
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [armed]);

  const saveEdit = async (id: string, text: string) => {
    const content = trimWhiteSpace(text);
    if (!content) {
      setError(EMPTY_MESSAGE);
      return;
    }
    setSaving(true);
    try {
      const updated = await CommandClient.updateMessage(chatId, id, content);
      setMessages((list) => list.map((m) => (m.id === updated.id ? updated : m)));
      setEditingId(null);
      latest.current.onChatsChanged();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const deleteMessage = async (id: string) => {
    try {
      await CommandClient.deleteMessage(chatId, id);
      setMessages((list) => list.filter((m) => m.id !== id));
      setEditingId((editing) => (editing === id ? null : editing));
      latest.current.onChatsChanged();
    } catch (e) {
      setError(errorText(e));
    }
  };

  const arm = (id: string, kind: ArmKind) => {
    if (armedRef.current?.id === id && armedRef.current.kind === kind) {
      setArmed(null);
      if (kind === 'delete') void deleteMessage(id);
      else latest.current.regenerateFrom(id);
    } else {
      setArmed({ id, kind });
    }
  };

  // The rows get one stable object whose functions reach the current ones.
  const latest = useRef({ ...deps, saveEdit, arm });
  latest.current = { ...deps, saveEdit, arm };
  const rowActions = useMemo<RowActions>(
    () => ({
      edit: (id) => {
        if (latest.current.isStreaming()) return;
        latest.current.setError(null);
        setEditingId(id);
      },
      cancelEdit: () => setEditingId(null),
      saveEdit: (id, text) => void latest.current.saveEdit(id, text),
      arm: (id, kind) => latest.current.arm(id, kind),
      openProfile: () => latest.current.openProfile(),
    }),
    [],
  );
  const openProfile = useCallback(() => latest.current.openProfile(), []);

  return { editingId, saving, armed, rowActions, openProfile };
}
