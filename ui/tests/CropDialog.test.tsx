import { fireEvent, render, screen } from '@testing-library/react';
import { useLayoutEffect } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import CropDialog from '../src/components/CropDialog';

const SRC = 'data:image/png;base64,iVBORw0KGgo=';

function loadImage(width: number, height: number) {
  const img = screen.getByRole('dialog').querySelector('img.crop-image') as HTMLImageElement;
  Object.defineProperty(img, 'naturalWidth', { value: width, configurable: true });
  Object.defineProperty(img, 'naturalHeight', { value: height, configurable: true });
  fireEvent.load(img);
  return img;
}

/** A stand-in 2D canvas that records the one drawImage call and exports what it is told. */
function fakeCanvas(exported: () => string) {
  const drawImage = vi.fn();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    return { drawImage, canvas: this } as unknown as CanvasRenderingContext2D;
  } as never);
  const toDataURL = vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement) {
    return exported();
  });
  return { drawImage, toDataURL };
}

afterEach(() => vi.restoreAllMocks());

describe('CropDialog', () => {
  it('is a labelled dialog whose apply waits for the picture', () => {
    const onCancel = vi.fn();
    render(<CropDialog src={SRC} onCancel={onCancel} onDone={vi.fn()} />);
    screen.getByRole('dialog', { name: 'Обрезка фото' });
    expect(screen.getByText('Кадрирование')).toBeTruthy();
    expect(screen.getByText('Перетащите фото и выберите кадр 3:4')).toBeTruthy();
    const apply = screen.getByRole('button', { name: 'Применить' }) as HTMLButtonElement;
    expect(apply.disabled).toBe(true);
    loadImage(600, 800);
    expect(apply.disabled).toBe(false);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(document.querySelector('.crop-overlay')!);
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  it('drags within the pan limits, zooms, and applies the shown rectangle into 768x1024', () => {
    const { drawImage, toDataURL } = fakeCanvas(() => 'data:image/jpeg;base64,OUT');
    const onDone = vi.fn();
    render(<CropDialog src={SRC} onCancel={vi.fn()} onDone={onDone} />);
    const img = loadImage(1600, 800);
    expect([img.style.left, img.style.top, img.style.width, img.style.height]).toEqual(['-250px', '0px', '800px', '400px']);

    const stage = screen.getByTestId('crop-stage');
    fireEvent.pointerDown(stage, { pointerId: 1, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(stage, { pointerId: 1, clientX: 140, clientY: 300 });
    expect([img.style.left, img.style.top]).toEqual(['-210px', '0px']);
    fireEvent.pointerMove(stage, { pointerId: 1, clientX: 2000, clientY: 300 });
    expect(img.style.left).toBe('0px');
    fireEvent.pointerUp(stage, { pointerId: 1, clientX: 2000, clientY: 300 });
    fireEvent.pointerMove(stage, { pointerId: 1, clientX: 0, clientY: 0 });
    expect(img.style.left).toBe('0px');

    const slider = screen.getByRole('slider') as HTMLInputElement;
    expect([slider.min, slider.max, slider.step, slider.value]).toEqual(['1', '3', '0.02', '1']);
    expect(screen.getByText('100%')).toBeTruthy();
    fireEvent.change(slider, { target: { value: '3' } });
    expect(screen.getByText('300%')).toBeTruthy();
    fireEvent.change(slider, { target: { value: '1.5' } });
    expect(screen.getByText('150%')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Применить' }));
    // At zoom 1.5 the 1600x800 picture is drawn 1200x600 and shows 400x533⅓ of
    // its pixels; the offset of 250 kept from zoom 1 is within the new limit
    // of 450, so the picture's left edge lies at -450 + 250 = -200.
    const [source, sx, sy, sw, sh, dx, dy, dw, dh] = drawImage.mock.calls[0];
    expect(source).toBe(img);
    expect(sx).toBeCloseTo(200 / 0.75, 6);
    expect(sy).toBeCloseTo((800 - 800 / 1.5) / 2, 6);
    expect([sw, sh].map((v) => Math.round(v * 1000) / 1000)).toEqual([400, 533.333]);
    expect([dx, dy, dw, dh]).toEqual([0, 0, 768, 1024]);
    expect(toDataURL).toHaveBeenCalledWith('image/jpeg', 0.9);
    expect(onDone).toHaveBeenCalledWith('data:image/jpeg;base64,OUT');
  });

  // A data URL can finish loading before the dialog's passive effects run;
  // nothing may reset the loaded picture after that.
  it('a picture that loads at once stays loaded', () => {
    function LoadsAtOnce() {
      useLayoutEffect(() => {
        loadImage(600, 800);
      }, []);
      return null;
    }
    render(
      <>
        <CropDialog src={SRC} onCancel={vi.fn()} onDone={vi.fn()} />
        <LoadsAtOnce />
      </>,
    );
    expect((screen.getByRole('button', { name: 'Применить' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('a new picture starts over: not applicable until it has loaded, zoom back at 100%', () => {
    const props = { onCancel: vi.fn(), onDone: vi.fn() };
    const { rerender } = render(<CropDialog src={SRC} {...props} />);
    loadImage(600, 800);
    fireEvent.change(screen.getByRole('slider'), { target: { value: '2' } });
    expect(screen.getByText('200%')).toBeTruthy();
    rerender(<CropDialog src="data:image/png;base64,AAAB" {...props} />);
    const apply = screen.getByRole('button', { name: 'Применить' }) as HTMLButtonElement;
    expect(apply.disabled).toBe(true);
    loadImage(300, 400);
    expect(apply.disabled).toBe(false);
    expect(screen.getByText('100%')).toBeTruthy();
  });

  it('a picture that cannot be decoded can only be cancelled', () => {
    render(<CropDialog src="data:text/plain;base64,AAAA" onCancel={vi.fn()} onDone={vi.fn()} />);
    fireEvent.error(screen.getByRole('dialog').querySelector('img.crop-image')!);
    expect(screen.getByRole('alert').textContent).toBe('Не удалось открыть изображение');
    expect((screen.getByRole('button', { name: 'Применить' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ['the canvas exports nothing', () => 'data:,'],
    ['the export throws', () => {
      throw new Error('out of memory');
    }],
  ])('a failed apply says so in the dialog: %s', (_name, exported) => {
    fakeCanvas(exported);
    const onDone = vi.fn();
    render(<CropDialog src={SRC} onCancel={vi.fn()} onDone={onDone} />);
    loadImage(600, 800);
    fireEvent.click(screen.getByRole('button', { name: 'Применить' }));
    expect(onDone).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe('Не удалось подготовить фото');
  });
});
