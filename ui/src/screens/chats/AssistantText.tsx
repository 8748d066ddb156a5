import Prose from '../../components/Prose';

/** An assistant's text as the pane draws it: Markdown with the card-style HTML pictures and blocks. */
export default function AssistantText({ text, streaming = false }: { text: string; streaming?: boolean }) {
  return <Prose text={text} className={streaming ? 'chat-prose streaming' : 'chat-prose'} streaming={streaming} />;
}
