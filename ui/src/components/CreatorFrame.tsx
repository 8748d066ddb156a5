import { X } from 'lucide-react';
import type { ReactNode, Ref } from 'react';
import { startWindowDrag, toggleMaximizeOnDoubleClick } from '../api/shell';
import { CLOSE_TOOLTIP } from '../texts/creator';
import Modal from './Modal';
import './CreatorFrame.css';

export interface CreatorFrameProps {
  title: string;
  subtitle: string;
  /** Accessible label of the close button. */
  closeLabel: string;
  onClose: () => void;
  /** Icon buttons after the close button (the wizard's start over). */
  headerActions?: ReactNode;
  /** Right end of the header (the wizard's progress). */
  headerEnd?: ReactNode;
  footer: ReactNode;
  /** A layer over the whole window (the waiting screen). */
  cover?: ReactNode;
  bodyRef?: Ref<HTMLDivElement>;
  children: ReactNode;
}

/**
 * The window every creator screen lives in: an opaque full-window overlay with
 * one window of at most 940x780, a header that drags the application window, a
 * scrolling body and a footer. While it is shown the frame's shortcuts are off.
 */
export default function CreatorFrame(props: CreatorFrameProps) {
  return (
    <Modal overlayClassName="full-layer creator-overlay" className="creator-window" label={props.title} fullWindow>
      <header className="creator-header" onMouseDown={startWindowDrag} onDoubleClick={toggleMaximizeOnDoubleClick}>
        <button
          type="button"
          className="icon-btn"
          title={CLOSE_TOOLTIP}
          aria-label={props.closeLabel}
          onClick={props.onClose}
        >
          <X size={16} />
        </button>
        {props.headerActions}
        <div className="creator-heading">
          <div className="creator-title">{props.title}</div>
          <div className="creator-subtitle">{props.subtitle}</div>
        </div>
        {props.headerEnd}
      </header>
      <div className="creator-body" ref={props.bodyRef}>
        {props.children}
      </div>
      <footer className="creator-footer">{props.footer}</footer>
      {props.cover}
    </Modal>
  );
}
