import { describe, expect, it } from 'vitest';
import { markdownChunks } from '../src/lib/markdownChunks';
import { markdownDraw } from '../src/lib/markdownGuard';
import { convertPictures, displayMacros, readAttribute, segmentProse, type Segment } from '../src/lib/prose';

const md = (value: string): Segment => ({ kind: 'markdown', value });
const video = (extra: Partial<Extract<Segment, { kind: 'video' }>>): Segment => ({
  kind: 'video',
  sources: [],
  autoPlay: false,
  loop: false,
  muted: false,
  playsInline: false,
  controls: false,
  ...extra,
});

describe('attribute reading', () => {
  it.each([
    ['<img SRC = "a b" alt=x>', 'src', 'a b'],
    ["<img src='q'>", 'src', 'q'],
    ['<img src=u/v.png alt="y">', 'src', 'u/v.png'],
    ['<img src=u>', 'src', 'u'],
    ['<img alt="y">', 'src', undefined],
    ['<img data-src="first" src="second">', 'src', 'first'],
    ['<img srcset="s" src="t">', 'src', 't'],
  ])('%s %s', (tag, name, value) => {
    expect(readAttribute(tag, name)).toBe(value);
  });
});

describe('picture conversion', () => {
  it.each([
    ['<img src=" https://x/a.png " alt="A">', '![A](https://x/a.png)'],
    ['a <IMG alt="A" src="https://x/a.png"/> b', 'a ![A](https://x/a.png) b'],
    ['<img src="https://x/a.png">', '![](https://x/a.png)'],
    ['x<img alt="no source">y', 'xy'],
    ['x<img src="  ">y', 'xy'],
    ['<imgx src="a">', '<imgx src="a">'],
    ['<img src="a"', '<img src="a"'],
  ])('%s', (input, output) => {
    expect(convertPictures(input)).toBe(output);
  });
});

describe('segmenting', () => {
  it.each<[string, string, Segment[]]>([
    ['plain text is one segment', 'Hello *world*', [md('Hello *world*')]],
    ['blank text is one segment', '  \n ', [md('  \n ')]],
    [
      'details with a summary, a picture and a line break',
      'before\n<details><summary><b>Look</b></summary><img src="https://x/p.png" alt="P"><br>next line</details>\nafter',
      [
        md('before\n'),
        { kind: 'details', summary: 'Look', content: '![P](https://x/p.png)\nnext line', initiallyOpen: false },
        md('\nafter'),
      ],
    ],
    [
      'details open without summary',
      '<DETAILS open>body<BR />two</DETAILS>',
      [{ kind: 'details', summary: 'Показать изображение', content: 'body\ntwo', initiallyOpen: true }],
    ],
    [
      'blank summary takes the default, every summary leaves the content',
      '<details><summary> <i></i> </summary>a<summary>b</summary></details>',
      [{ kind: 'details', summary: 'Показать изображение', content: 'a', initiallyOpen: false }],
    ],
    [
      'unclosed details stays text with what follows',
      'x <details><summary>s</summary> y',
      [md('x <details><summary>s</summary> y')],
    ],
    [
      'video with its own web address and three flags',
      '<video src="https://v/a.mp4" autoplay muted loop></video>',
      [video({ sources: [{ src: 'https://v/a.mp4' }], autoPlay: true, muted: true, loop: true })],
    ],
    [
      'video sources: accepted ones with their type, refused ones dropped',
      '<video controls playsinline poster="https://v/p.jpg" width="320px">' +
        '<source src="file:///etc/x.mp4"><source src="data:video/mp4;base64,AA" type="video/mp4">' +
        '<source src="javascript:alert(1)"><source src=" /local.webm " type=video/webm><source src="blob:abc"></video>',
      [
        video({
          sources: [{ src: 'data:video/mp4;base64,AA', type: 'video/mp4' }, { src: '/local.webm', type: 'video/webm' }, { src: 'blob:abc' }],
          controls: true,
          playsInline: true,
          poster: 'https://v/p.jpg',
          width: 320,
        }),
      ],
    ],
    [
      'sources win over the own address; a refused poster and a zero width are absent',
      '<video src="https://v/own.mp4" poster="javascript:x" width=0><source src="HTTP://v/s.mp4"></video>',
      [video({ sources: [{ src: 'HTTP://v/s.mp4' }] })],
    ],
    ['a video without an accepted address and an empty body disappears', 'a<video src="file:///x.mp4"></video>b', [md('a'), md('b')]],
    ['an image data URL is no video source', '<video src="data:image/png;base64,AA"></video>', []],
    [
      'a video without an accepted address shows its body',
      '<video src="file:///x.mp4">No video <img src="https://x/i.png"></video>',
      [md('No video ![](https://x/i.png)')],
    ],
    [
      'a self-closing video',
      '<video src="https://v/a.mp4"/>tail',
      [video({ sources: [{ src: 'https://v/a.mp4' }] }), md('tail')],
    ],
    [
      'elements in order, blank stretches dropped',
      '<video src="/a.mp4"></video>\n\n<details>d</details>',
      [video({ sources: [{ src: '/a.mp4' }] }), { kind: 'details', summary: 'Показать изображение', content: 'd', initiallyOpen: false }],
    ],
    [
      'an unclosed video does not hide a later details',
      '<video src="/a.mp4"> x <details>d</details>',
      [md('<video src="/a.mp4"> x '), { kind: 'details', summary: 'Показать изображение', content: 'd', initiallyOpen: false }],
    ],
    ['a tag name that only begins with details is text', '<detailsx>a</detailsx>', [md('<detailsx>a</detailsx>')]],
  ])('%s', (_name, input, segments) => {
    expect(segmentProse(input)).toEqual(segments);
  });

  // Every start tag here lacks its closing tag, so each is text; the time this
  // takes is measured by the prose benchmark.
  it('handles 200 KB full of unclosed tags', () => {
    const unit = '<details open><video src="/v.mp4" autoplay><summary>s<img alt=""> ';
    let text = '';
    while (text.length < 200_000) text += unit;
    expect(text.split('<details').length - 1).toBeGreaterThanOrEqual(2500);
    const segments = segmentProse(text);
    expect(segments).toEqual([md(text.replaceAll('<img alt="">', ''))]);
    const half = '<summary>x<details y '.repeat(5000);
    expect(segmentProse(half + '<video src="/v.mp4"/>')).toEqual([md(half), video({ sources: [{ src: '/v.mp4' }] })]);
  });
});

describe('character macros', () => {
  // The name shown inside a first-strong isolate, its own isolate controls dropped.
  const A = '\u2068Анна\u2069';
  it.each([
    ['{{ Char }} smiles', `${A} smiles`],
    ['{bot} and {{BOT}} and { char }', `${A} and ${A} and ${A}`],
    ['<char> meets < Bot >', `${A} meets ${A}`],
    ['{{user}} and {user} and <user>', '{{user}} and {user} and <user>'],
    ['{{character}}', '{{character}}'],
  ])('%s', (input, output) => {
    expect(displayMacros(input, 'Анна')).toBe(output);
  });

  it('takes the name literally', () => {
    expect(displayMacros('{{char}}', '$& $1')).toBe('\u2068$& $1\u2069');
  });

  it('keeps direction controls of the name inside it', () => {
    expect(displayMacros('{{char}} улыбается', 'Анна\u202E\u2069\u202E')).toBe('\u2068Анна\u202E\u202E\u2069 улыбается');
  });
});

describe('blocks of a growing text', () => {
  it.each([
    ['paragraphs', 'One\n\nTwo\n\nThr', ['One\n\n', 'Two\n\n', 'Thr']],
    ['several blank lines', 'One\n\n\n\nTwo', ['One\n\n\n\n', 'Two']],
    ['a loose list stays whole', '- a\n\n- b\n\n1. c\n\n2. d\n\nAfter', ['- a\n\n- b\n\n1. c\n\n2. d\n\n', 'After']],
    ['indented code and continuations stay with the block above', 'Para\n\n    code\n\n  more\n\nNext', ['Para\n\n    code\n\n  more\n\n', 'Next']],
    ['a fence keeps its blank lines', '```\na\n\nb\n```\n\nAfter', ['```\na\n\nb\n```\n\n', 'After']],
    ['an unclosed fence runs to the end', 'x\n\n```js\ncode\n\nmore', ['x\n\n', '```js\ncode\n\nmore']],
    ['a fence closes only with its own mark, as long', '~~~~\na\n\n```\n\n~~~\nb\n~~~~\n\nc', ['~~~~\na\n\n```\n\n~~~\nb\n~~~~\n\n', 'c']],
    ['a line starting with "<" keeps the text whole', 'a\n\n<!-- x\n\ny -->\n\nb', ['a\n\n<!-- x\n\ny -->\n\nb']],
    ['no blank line, no cut', 'Title\n===\ntext\n---', ['Title\n===\ntext\n---']],
    ['CR LF lines', 'a\r\n\r\nb', ['a\r\n\r\n', 'b']],
    ['empty', '', ['']],
  ])('%s', (_name, text, chunks) => {
    expect(markdownChunks(text)).toEqual(chunks);
  });

  it('cuts a text the same way whatever is appended after a cut', () => {
    const text = 'Он кивнул.\n\n*Тишина.*\n\n```\nкод\n\nещё\n```\n\n- пункт\n- пункт\n\nКонец строки';
    const whole = markdownChunks(text);
    expect(whole.join('')).toBe(text);
    for (let n = 0; n <= text.length; n++) {
      const part = markdownChunks(text.slice(0, n));
      expect(part.join('')).toBe(text.slice(0, n));
      // Every chunk before the last is final.
      part.slice(0, -1).forEach((chunk, i) => expect(chunk).toBe(whole[i]));
    }
  });
});

describe('what the Markdown renderer is given', () => {
  const action = 'Она *улыбается* и берёт **карту**: «Идём к [башне](https://h/t), там ~~пусто~~ тихо». ';
  it.each([
    ['a nested list ten deep', Array.from({ length: 10 }, (_, i) => `${'  '.repeat(i)}- пункт ${i}`).join('\n')],
    ['quotes and lists mixed', '> - один\n> > 1. два\n> > 1. три\n>\n> * четыре'],
    ['a long paragraph of actions', action.repeat(250)],
    ['a long tight list of actions', `- ${action}\n`.repeat(250)],
    ['a long quote of actions', `> ${action}\n`.repeat(250)],
    ['arithmetic and snake case', 'x = 2*3*4, a_b_c and 5 * 6 and __init__ '.repeat(300)],
  ])('%s stays Markdown', (_name, text) => {
    expect(markdownDraw(text)).toBe('markdown');
  });

  it.each([
    ['33 quote markers', '>'.repeat(33) + ' x', 'text'],
    ['33 list markers', '- '.repeat(33) + 'x', 'text'],
    ['32 list markers', '- '.repeat(32) + 'x', 'markdown'],
    ['nesting by indentation', '- a\n' + ' '.repeat(140) + '- b', 'text'],
    ['escaped brackets', '\\['.repeat(8000) + 'x', 'markdown'],
    ['one block past the size limit', 'слово '.repeat(6000), 'pre'],
  ])('%s: %s', (_name, text, drawn) => {
    expect(markdownDraw(text)).toBe(drawn);
  });
});
