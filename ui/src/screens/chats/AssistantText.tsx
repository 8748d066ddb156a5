import { useEffect, useMemo, useState } from 'react';
import Prose from '../../components/Prose';
import { markdownChunks } from '../../lib/markdownChunks';
import { blocksAfterStep, STEP_MAX_CHARACTERS } from '../../lib/renderSteps';

/**
 * An assistant's text as the pane draws it: Markdown with the card-style HTML
 * pictures and blocks. A text longer than a step is drawn a step of blocks per
 * frame, so opening a chat with a very long reply paints at once.
 */
export default function AssistantText({ text }: { text: string }) {
  const blocks = useMemo(() => (text.length > STEP_MAX_CHARACTERS ? markdownChunks(text) : null), [text]);
  const [step, setStep] = useState({ blocks, drawn: blocks ? blocksAfterStep(blocks, 0) : 0 });
  const current = step.blocks === blocks ? step : { blocks, drawn: blocks ? blocksAfterStep(blocks, 0) : 0 };
  if (current !== step) setStep(current);

  const more = blocks !== null && current.drawn < blocks.length;
  useEffect(() => {
    if (!more || !blocks) return;
    const frame = requestAnimationFrame(() =>
      setStep((s) => (s.blocks === blocks ? { blocks, drawn: blocksAfterStep(blocks, s.drawn) } : s)),
    );
    return () => cancelAnimationFrame(frame);
  }, [more, blocks, current.drawn]);

  if (!blocks) return <Prose text={text} className="chat-prose" />;
  return (
    <div className="chat-prose stream-parts">
      {blocks.slice(0, current.drawn).map((block, i) => (
        <Prose key={i} text={block} />
      ))}
    </div>
  );
}
