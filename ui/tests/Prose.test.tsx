import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import Prose from '../src/components/Prose';
import { segmentProse } from '../src/lib/prose';

vi.mock('../src/lib/prose', async (importActual) => {
  const actual = await importActual<typeof import('../src/lib/prose')>();
  return { ...actual, segmentProse: vi.fn(actual.segmentProse) };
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
});
