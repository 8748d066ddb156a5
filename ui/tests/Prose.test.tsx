import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import Prose from '../src/components/Prose';
import { segmentProse } from '../src/lib/prose';

vi.mock('../src/lib/prose', async (importActual) => {
  const actual = await importActual<typeof import('../src/lib/prose')>();
  return { ...actual, segmentProse: vi.fn(actual.segmentProse) };
});

// The renderer, made to throw on one marked text as it would on a tree too
// deep for the stack.
const RENDERER_FAILS = 'the renderer fails on this text';
vi.mock('react-markdown', async (importActual) => {
  const actual = await importActual<typeof import('react-markdown')>();
  const Markdown = actual.default;
  return {
    ...actual,
    default: (props: Parameters<typeof Markdown>[0]) => {
      if (typeof props.children === 'string' && props.children.includes(RENDERER_FAILS)) {
        throw new RangeError('Maximum call stack size exceeded');
      }
      return Markdown(props);
    },
  };
});

function hrefs(container: HTMLElement): string[] {
  return [...container.querySelectorAll('a')].map((a) => a.getAttribute('href') ?? '');
}

describe('Prose', () => {
  it('draws Markdown with GFM and shows HTML as text', () => {
    const { container } = render(
      <Prose text={'**bold** and <b>x</b>\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~ https://example.org'} className="extra" />,
    );
    const root = container.firstElementChild!;
    expect(root.className).toBe('prose extra');
    expect(root.querySelector('strong')?.textContent).toBe('bold');
    expect(root.querySelector('b')).toBeNull();
    expect(root.textContent).toContain('<b>x</b>');
    expect(root.querySelector('table td')?.textContent).toBe('1');
    expect(root.querySelector('del')?.textContent).toBe('gone');
    expect(hrefs(container)).toEqual(['https://example.org']);
  });

  it('a crafted alt never becomes a javascript link', () => {
    const { container } = render(
      <Prose text={'<img alt="x](javascript:alert(1)) [y" src="https://h/a.png"> [z](javascript:alert(2)) [w](JaVaScRiPt:x)'} />,
    );
    for (const address of hrefs(container)) expect(address.toLowerCase()).not.toContain('javascript');
    for (const img of container.querySelectorAll('img')) expect((img.getAttribute('src') ?? '').toLowerCase()).not.toContain('javascript');
  });

  it('links open nothing: a new-window target without referrer, the click cancelled', () => {
    const onClick = vi.fn();
    const { container } = render(
      <div onClick={(e) => onClick(e.defaultPrevented)}>
        <Prose text="[site](https://example.org/x) and [mail](mailto:a@b.c) and [data](data:text/html,hi)" />
      </div>,
    );
    const link = screen.getByRole('link', { name: 'site' });
    expect(link.getAttribute('target')).toBe('_blank');
    expect(link.getAttribute('rel')).toBe('noreferrer');
    const before = window.location.href;
    fireEvent.click(link);
    expect(onClick).toHaveBeenCalledWith(true);
    expect(window.location.href).toBe(before);
    expect(hrefs(container)).toEqual(['https://example.org/x', 'mailto:a@b.c', '']);
  });

  it('images: loading, then loaded; a data URL falls back to the dashed box', () => {
    const { container } = render(<Prose text={'<img src="https://h/a.png" alt="A">\n\n<img src="data:image/png;base64,AAAA" alt="D">'} />);
    const img = screen.getByAltText('A');
    expect(img.getAttribute('src')).toBe('https://h/a.png');
    expect(img.getAttribute('loading')).toBe('lazy');
    expect(img.getAttribute('decoding')).toBe('async');
    expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(img.className).toBe('md-image');
    fireEvent.load(img);
    expect(img.className).toBe('md-image is-loaded');
    // The data URL is emptied before drawing, so the picture can only fail.
    const boxes = container.querySelectorAll('.md-image-error');
    expect(boxes).toHaveLength(1);
    expect(boxes[0].textContent).toBe('Не удалось загрузить изображение');
    expect(screen.queryByAltText('D')).toBeNull();
  });

  it('an image whose load fails shows the dashed box', () => {
    const { container } = render(<Prose text="![P](https://h/missing.png)" />);
    fireEvent.error(screen.getByAltText('P'));
    expect(container.querySelector('.md-image-error')?.textContent).toBe('Не удалось загрузить изображение');
  });

  it('collapsible blocks toggle on their header and draw their content only while open', () => {
    const { container } = render(
      <Prose text={'<details><summary><b>Фото</b></summary><img src="https://h/p.png" alt="P"><br>next line</details>'} />,
    );
    const block = container.querySelector('details.md-details') as HTMLDetailsElement;
    const header = block.querySelector('summary')!;
    expect(header.textContent).toBe('Фото');
    expect(block.open).toBe(false);
    expect(screen.queryByAltText('P')).toBeNull();
    fireEvent.click(header);
    expect(block.open).toBe(true);
    expect(screen.getByAltText('P')).toBeTruthy();
    expect(block.querySelector('.prose p')?.textContent).toContain('next line');
    fireEvent.click(header);
    expect(block.open).toBe(false);
    expect(screen.queryByAltText('P')).toBeNull();
  });

  it('an open block starts open and nests videos', () => {
    const { container } = render(<Prose text={'<details open>in<video src="https://v/a.mp4" controls></video></details>'} />);
    expect((container.querySelector('details') as HTMLDetailsElement).open).toBe(true);
    expect(container.querySelector('details .md-video video')).toBeTruthy();
    expect(container.querySelector('summary')?.textContent).toBe('Показать изображение');
  });

  it('videos carry their flags, poster, width and metadata preload', () => {
    const { container } = render(
      <Prose text={'<video autoplay loop playsinline poster="https://v/p.jpg" width="240"><source src="https://v/a.webm" type="video/webm"><source src="file:///x"></video>'} />,
    );
    const video = container.querySelector('.md-video video') as HTMLVideoElement;
    expect(video.autoplay).toBe(true);
    expect(video.loop).toBe(true);
    expect(video.controls).toBe(false);
    expect(video.hasAttribute('playsinline')).toBe(true);
    expect(video.getAttribute('poster')).toBe('https://v/p.jpg');
    expect(video.getAttribute('width')).toBe('240');
    expect(video.getAttribute('preload')).toBe('metadata');
    const sources = [...video.querySelectorAll('source')].map((s) => [s.getAttribute('src'), s.getAttribute('type')]);
    expect(sources).toEqual([['https://v/a.webm', 'video/webm']]);
  });

  it('redraws only when the text or the class changes', () => {
    const { rerender } = render(<Prose text="stable **text**" />);
    const drawn = vi.mocked(segmentProse).mock.calls.length;
    rerender(<Prose text="stable **text**" />);
    expect(vi.mocked(segmentProse).mock.calls.length).toBe(drawn);
    rerender(<Prose text="stable **text**" className="x" />);
    rerender(<Prose text="changed" className="x" />);
    expect(vi.mocked(segmentProse).mock.calls.length).toBe(drawn + 2);
  });

  it('draws a streaming text as the whole text draws it', () => {
    const reply =
      '# Глава\n\nОн *кивнул*.\nИ ушёл.\n\n```\nкод\n\nещё\n```\n\n- один\n- два\n\n> цитата\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n' +
      '<details><summary>Ещё</summary>\n\nскрыто\n\nи тут\n</details>\n\nКонец';
    // Blocks drawn apart lack the line breaks Markdown puts between blocks;
    // white space between blocks draws nothing.
    const blocks = (html: string) => html.replaceAll('>\n<', '><');
    const whole = blocks(render(<Prose text={reply} />).container.innerHTML);
    const { container, rerender } = render(<Prose text="" streaming />);
    for (let n = 1; n <= reply.length; n += 7) rerender(<Prose text={reply.slice(0, n)} streaming />);
    rerender(<Prose text={reply} streaming />);
    expect(blocks(container.innerHTML)).toBe(whole);
  });

  it('a single tilde is text, a double one strikes through', () => {
    const { container } = render(<Prose text={'Дорога займёт 2~3 дня, обратно 4~5 дней.\n\n~~зачёркнуто~~'} />);
    expect(container.querySelector('p')?.textContent).toBe('Дорога займёт 2~3 дня, обратно 4~5 дней.');
    expect([...container.querySelectorAll('del')].map((d) => d.textContent)).toEqual(['зачёркнуто']);
  });

  it('a line break inside a paragraph breaks the line in paragraphs, list items and quotes', () => {
    const { container } = render(<Prose text={'один\nдва\n\n- пункт\n  дальше\n  - вложенный\n\n> цитата\n> вторая строка'} />);
    const lines = (el: Element | null) =>
      [...(el?.childNodes ?? [])].map((n) => (n.nodeName === 'BR' ? '|' : n.textContent)).filter((t) => t?.trim() !== '');
    expect(lines(container.querySelector('.prose > p'))).toEqual(['один', '|', 'два']);
    const item = container.querySelector('li')!;
    expect(lines(item).slice(0, 3)).toEqual(['пункт', '|', 'дальше']);
    expect(item.querySelector('ul li')?.textContent).toBe('вложенный');
    expect(lines(container.querySelector('blockquote p'))).toEqual(['цитата', '|', 'вторая строка']);
  });

  // The hostile texts of the issue, each of which kept the renderer busy for
  // seconds or overflowed its stack. The bound is generous for a loaded
  // machine; the window draws them far faster.
  it.each([
    ['quotes ×6000', '> '.repeat(6000) + 'x'],
    ['quotes ×50000', '> '.repeat(50000) + 'x'],
    ['list items ×3000', '- '.repeat(3000) + 'x'],
    ['list items ×10000', '- '.repeat(10000) + 'x'],
    ['mixed containers ×4000', '> 1. * '.repeat(4000) + 'x'],
    ['nested brackets ×8000', '['.repeat(8000) + 'x' + '](y)'.repeat(8000)],
    ['unopened brackets ×16000', 'x](y)'.repeat(16000)],
    ['nested pictures ×2000', '!['.repeat(2000) + 'x' + '](y)'.repeat(2000)],
    ['nested brackets ×3000', '['.repeat(3000) + 'x' + '](y)'.repeat(3000)],
    ['emphasis ×16000', '*a'.repeat(16000) + '*'.repeat(16000)],
    ['emphasis ×4000', '*a'.repeat(4000) + '*'.repeat(4000)],
    ['strikethrough ×4000', '~~a'.repeat(4000) + '~'.repeat(8000)],
  ])('%s draws as text within the bound', (_name, text) => {
    const started = performance.now();
    const { container } = render(<Prose text={'Начало.\n\n' + text + '\n\nКонец **жирно**.'} />);
    expect(performance.now() - started).toBeLessThan(2_000);
    const drawn = [...container.querySelectorAll('.md-plain, .md-raw')].map((e) => e.textContent ?? '');
    // Checked as a flag: a failure would print the whole hostile text.
    expect(drawn.some((t) => t.includes(text))).toBe(true);
    // Only the hostile block loses its Markdown.
    expect(container.querySelector('strong')?.textContent).toBe('жирно');
  });

  it('a block past the size limit is drawn preformatted', () => {
    const long = 'Слово за *словом*. '.repeat(2_000);
    const { container } = render(<Prose text={'Начало.\n\n' + long} />);
    expect(container.querySelector('pre.md-raw')?.textContent === long.trimEnd()).toBe(true);
    expect(container.querySelector('p')?.textContent).toBe('Начало.');
  });

  it('a text the renderer throws on is drawn as its raw text; the rest stays', () => {
    const text = `Первый абзац.\n\n*${RENDERER_FAILS}*`;
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      const { container } = render(
        <>
          <Prose text={text} />
          <Prose text="Соседний **текст**" />
        </>,
      );
      expect(container.querySelector('.md-plain')?.textContent).toBe(text);
      expect(container.querySelector('strong')?.textContent).toBe('текст');
    } finally {
      error.mockRestore();
    }
  });
});
