// The chat list and the chat open on the chats screen.

import type { ChatDetail, ChatSummary, Id } from '../api/types';
import { keepUnchanged } from '../lib/keepUnchanged';

export interface ChatsState {
  chats: ChatSummary[];
  openChat: ChatDetail | null;
  selectedId: Id | null;
}

export const initialChats: ChatsState = { chats: [], openChat: null, selectedId: null };

export type ChatsAction =
  | { type: 'chats'; chats: ChatSummary[] }
  | { type: 'select'; id: Id }
  /** The answer of opening the selected chat; dropped when another was selected meanwhile. */
  | { type: 'loaded'; detail: ChatDetail }
  /** Shows a chat at once, selecting it (a new chat, the start-up route). */
  | { type: 'show'; detail: ChatDetail }
  /** A reload applies only while that chat is still the open one. */
  | { type: 'reloaded'; detail: ChatDetail }
  | { type: 'close' }
  | { type: 'renamed'; summary: ChatSummary }
  | { type: 'pinned'; id: Id; pinned: boolean };

export function chatsReducer(state: ChatsState, action: ChatsAction): ChatsState {
  switch (action.type) {
    case 'chats': {
      const chats = keepUnchanged(state.chats, action.chats);
      return chats === state.chats ? state : { ...state, chats };
    }
    case 'select':
      return { ...state, selectedId: action.id };
    case 'loaded':
      if (state.selectedId !== action.detail.chat.id) return state;
      return { ...state, openChat: action.detail };
    case 'show':
      return { ...state, openChat: action.detail, selectedId: action.detail.chat.id };
    case 'reloaded':
      if (state.openChat?.chat.id !== action.detail.chat.id) return state;
      return { ...state, openChat: action.detail };
    case 'close':
      if (!state.openChat && state.selectedId === null) return state;
      return { ...state, openChat: null, selectedId: null };
    case 'renamed':
      if (state.openChat?.chat.id !== action.summary.id) return state;
      return { ...state, openChat: { ...state.openChat, chat: action.summary } };
    case 'pinned':
      if (state.openChat?.chat.id !== action.id) return state;
      return {
        ...state,
        openChat: { ...state.openChat, chat: { ...state.openChat.chat, pinned: action.pinned } },
      };
  }
}
