import { ChevronLeft, PanelRight } from 'lucide-react';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../../api/shell';
import type { CharacterSummary } from '../../api/types';
import Avatar from '../../components/Avatar';
import type { Backdrop } from '../../lib/backdrop';
import {
  BADGE_NSFW,
  PANE_BACK,
  PANE_HIDE_CHARACTER,
  PANE_HIDE_PANEL_LABEL,
  PANE_SHOW_CHARACTER,
  PANE_SHOW_PANEL_LABEL,
} from '../../texts/chats';
import BackdropControl from './BackdropControl';
import ChatSettingsControl from './ChatSettingsControl';

export interface ChatPaneHeaderProps {
  character: CharacterSummary;
  backdrop: Backdrop;
  streaming: boolean;
  profileOpen: boolean;
  onBack: () => void;
  onOpenProfile: () => void;
  onToggleProfile: () => void;
  onBackdropChange: (patch: Partial<Backdrop>) => void;
  onOpenSettings: () => void;
  onRestart: () => void;
  onDelete: () => void;
}

/** The open chat's title bar: back, the character, the backdrop and chat settings, the panel switch. */
export default function ChatPaneHeader(props: ChatPaneHeaderProps) {
  const { character, profileOpen } = props;
  return (
    <header className="view-header chat-header" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick}>
      <button type="button" className="icon-btn" title={PANE_BACK} aria-label={PANE_BACK} onClick={props.onBack}>
        <ChevronLeft size={17} aria-hidden />
      </button>
      <button type="button" className="chat-header-avatar" title={PANE_SHOW_CHARACTER} onClick={props.onOpenProfile}>
        <Avatar src={character.avatar} name={character.name} size={34} radius={9} />
      </button>
      <h1 className="view-title chat-title">{character.name}</h1>
      {character.nsfw && <span className="badge accent">{BADGE_NSFW}</span>}
      <div className="chat-header-spacer" />
      <BackdropControl backdrop={props.backdrop} hasAvatar={!!character.avatar} onChange={props.onBackdropChange} />
      <ChatSettingsControl
        streaming={props.streaming}
        onOpen={props.onOpenSettings}
        onRestart={props.onRestart}
        onDelete={props.onDelete}
      />
      <button
        type="button"
        className={`icon-btn${profileOpen ? ' active' : ''}`}
        title={profileOpen ? PANE_HIDE_CHARACTER : PANE_SHOW_CHARACTER}
        aria-label={profileOpen ? PANE_HIDE_PANEL_LABEL : PANE_SHOW_PANEL_LABEL}
        aria-pressed={profileOpen}
        onClick={props.onToggleProfile}
      >
        <PanelRight size={16} aria-hidden />
      </button>
    </header>
  );
}
