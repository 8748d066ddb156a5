import { Component, memo, useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { remarkLineBreaks } from '../lib/markdownBreaks';
import { markdownChunks } from '../lib/markdownChunks';
import { markdownDraw } from '../lib/markdownGuard';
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

// A single tilde is text (ranges like "2~3"); only a double one strikes through.
const REMARK_PLUGINS: NonNullable<Parameters<typeof Markdown>[0]['remarkPlugins']> = [
  [remarkGfm, { singleTilde: false }],
  remarkLineBreaks,
];

/** The blank lines around a block, which plain drawing would show as space. */
function withoutOuterBlankLines(value: string): string {
  let start = 0;
  while (value[start] === '\n' || value[start] === '\r') start++;
  return value.slice(start).trimEnd();
}

/** A text drawn as it stands, its line breaks and blanks kept. */
function PlainText({ value }: { value: string }) {
  return <p className="md-plain">{withoutOuterBlankLines(value)}</p>;
}

interface BoundaryProps {
  text: string;
  children: ReactNode;
}

/**
 * Whatever the renderer throws on one text (a tree too deep for the stack,
 * say) draws that text as plain text and leaves the rest of the page alone.
 * A new text gets a new try.
 */
class ProseBoundary extends Component<BoundaryProps, { failed: boolean; text: string }> {
  override state = { failed: false, text: this.props.text };

  static getDerivedStateFromProps(props: BoundaryProps, state: { failed: boolean; text: string }) {
    return props.text === state.text ? null : { failed: false, text: props.text };
  }

  static getDerivedStateFromError() {
    return { failed: true };
  }

  override render() {
    return this.state.failed ? <PlainText value={this.props.text} /> : this.props.children;
  }
}

function RenderedMarkdown({ value }: { value: string }) {
  // HTML left in the text is shown as text: no raw-HTML plugin is installed.
  return (
    <ProseBoundary text={value}>
      <Markdown remarkPlugins={REMARK_PLUGINS} components={COMPONENTS}>
        {value}
      </Markdown>
    </ProseBoundary>
  );
}

/**
 * One block as the guard allows it: Markdown, or plain text where the
 * renderer would take unbounded time, or preformatted past the size limit.
 * Memoised on its text, so a block that did not change is not parsed again.
 */
const MarkdownBlock = memo(function MarkdownBlock({ value }: { value: string }) {
  switch (markdownDraw(value)) {
    case 'markdown':
      return <RenderedMarkdown value={value} />;
    case 'text':
      return <PlainText value={value} />;
    case 'pre':
      return <pre className="md-raw">{withoutOuterBlankLines(value)}</pre>;
  }
});

/**
 * A whole text drawn at once when the guard lets it through; else each of
 * its blocks is judged on its own, so one hostile block does not cost the
 * rest their Markdown.
 */
function MarkdownSegmentView({ value, streaming }: { value: string; streaming: boolean }) {
  if (!streaming && markdownDraw(value) === 'markdown') return <MarkdownBlock value={value} />;
  return (
    <>
      {markdownChunks(value).map((chunk, j) => (
        <MarkdownBlock key={j} value={chunk} />
      ))}
    </>
  );
}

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
  return (
    <div className={className ? `prose ${className}` : 'prose'}>
      <ProseBoundary text={text}>
        <ProseSegments text={text} streaming={streaming} />
      </ProseBoundary>
    </div>
  );
}

function ProseSegments({ text, streaming }: { text: string; streaming: boolean }) {
  return segmentProse(text).map((segment, i) => {
    switch (segment.kind) {
      case 'markdown':
        return <MarkdownSegmentView key={i} value={segment.value} streaming={streaming} />;
      case 'details':
        return <DetailsBlock key={i} segment={segment} />;
      case 'video':
        return <VideoBlock key={i} segment={segment} />;
    }
  });
}

const Prose = memo(ProseView);
export default Prose;
