import { memo, useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { markdownChunks } from '../lib/markdownChunks';
import { segmentProse, type DetailsSegment, type VideoSegment } from '../lib/prose';
import { IMAGE_LOAD_FAILED } from '../texts/prose';
import './Prose.css';

type LoadState = 'loading' | 'loaded' | 'error';

/** A Markdown picture: lazy, without referrer, faded in once loaded, a dashed box on failure. */
function ProseImage({ src, alt, title }: { src?: string | Blob; alt?: string; title?: string }) {
  const ref = useRef<HTMLImageElement>(null);
  const [state, setState] = useState<LoadState>('loading');
  const address = typeof src === 'string' && src !== '' ? src : undefined;

  useLayoutEffect(() => {
    setState('loading');
    const img = ref.current;
    // A picture that finished before React attached its listeners fires no event.
    if (img && img.complete) setState(img.naturalWidth > 0 ? 'loaded' : 'error');
  }, [address]);

  if (state === 'error') return <span className="md-image-error">{IMAGE_LOAD_FAILED}</span>;
  return (
    <img
      ref={ref}
      className={`md-image${state === 'loaded' ? ' is-loaded' : ''}`}
      src={address}
      alt={alt ?? ''}
      title={title}
      loading="lazy"
      decoding="async"
      referrerPolicy="no-referrer"
      draggable={false}
      onLoad={() => setState('loaded')}
      onError={() => setState('error')}
    />
  );
}

/** Links look like links but lead nowhere: the click is cancelled. */
function ProseLink({ href, title, children }: { href?: string; title?: string; children?: ReactNode }) {
  const cancel = (event: MouseEvent) => event.preventDefault();
  return (
    <a href={href} title={title} target="_blank" rel="noreferrer" referrerPolicy="no-referrer" onClick={cancel} onAuxClick={cancel}>
      {children}
    </a>
  );
}

const COMPONENTS: Components = {
  a: ({ href, title, children }) => <ProseLink href={href} title={title}>{children}</ProseLink>,
  img: ({ src, alt, title }) => <ProseImage src={src} alt={alt} title={title} />,
};

const REMARK_PLUGINS = [remarkGfm];

// Memoised on its text, so a block that did not change is not parsed again.
const MarkdownBlock = memo(function MarkdownBlock({ value }: { value: string }) {
  // HTML left in the text is shown as text: no raw-HTML plugin is installed.
  return (
    <Markdown remarkPlugins={REMARK_PLUGINS} components={COMPONENTS}>
      {value}
    </Markdown>
  );
});

function DetailsBlock({ segment }: { segment: DetailsSegment }) {
  const [open, setOpen] = useState(segment.initiallyOpen);
  return (
    <details className="md-details" open={open}>
      <summary
        onClick={(event) => {
          event.preventDefault();
          setOpen((was) => !was);
        }}
      >
        {segment.summary}
      </summary>
      {open && <Prose text={segment.content} />}
    </details>
  );
}

function VideoBlock({ segment }: { segment: VideoSegment }) {
  return (
    <div className="md-video">
      <video
        autoPlay={segment.autoPlay}
        loop={segment.loop}
        muted={segment.muted}
        playsInline={segment.playsInline}
        controls={segment.controls}
        poster={segment.poster}
        width={segment.width}
        preload="metadata"
      >
        {segment.sources.map((source, i) => (
          <source key={i} src={source.src} type={source.type} />
        ))}
      </video>
    </div>
  );
}

export interface ProseProps {
  text: string;
  className?: string;
  /**
   * The text is still growing at its end (a reply streaming in): its Markdown
   * is drawn in blocks, so each growth parses only the last block again.
   */
  streaming?: boolean;
}

/**
 * The one renderer of replies and card texts. Memoised on its inputs, so a
 * long chat redraws only the message whose text changed.
 */
function ProseView({ text, className, streaming = false }: ProseProps) {
  const segments = segmentProse(text);
  return (
    <div className={className ? `prose ${className}` : 'prose'}>
      {segments.map((segment, i) => {
        switch (segment.kind) {
          case 'markdown':
            return streaming ? (
              markdownChunks(segment.value).map((chunk, j) => <MarkdownBlock key={`${i}.${j}`} value={chunk} />)
            ) : (
              <MarkdownBlock key={i} value={segment.value} />
            );
          case 'details':
            return <DetailsBlock key={i} segment={segment} />;
          case 'video':
            return <VideoBlock key={i} segment={segment} />;
        }
      })}
    </div>
  );
}

const Prose = memo(ProseView);
export default Prose;
