// Shared steps of the creator screen tests: picking and cropping a photo the
// way a user does, with a stand-in canvas (jsdom has none).

import { fireEvent, screen, waitFor } from '@testing-library/react';
import { expect, vi } from 'vitest';
import type { OpeningStage, QuickCharacterDraft } from '../src/api/types';

export const CROPPED = 'data:image/jpeg;base64,/9j/AAAA';

export async function pickPhoto() {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    return { drawImage: () => {}, canvas: this } as unknown as CanvasRenderingContext2D;
  } as never);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(() => CROPPED);
  const input = screen.getByTestId('creator-photo-input') as HTMLInputElement;
  const file = new File([new Uint8Array([137, 80, 78, 71])], 'photo.png', { type: 'image/png' });
  fireEvent.change(input, { target: { files: [file] } });
  const dialog = await screen.findByRole('dialog', { name: 'Обрезка фото' }, { timeout: 5000 });
  const img = dialog.querySelector('img.crop-image') as HTMLImageElement;
  Object.defineProperty(img, 'naturalWidth', { value: 600, configurable: true });
  Object.defineProperty(img, 'naturalHeight', { value: 800, configurable: true });
  // The dialog resets itself for a new source after its first paint; load until it has the size.
  const apply = screen.getByRole('button', { name: 'Применить' }) as HTMLButtonElement;
  await waitFor(() => {
    fireEvent.load(img);
    expect(apply.disabled).toBe(false);
  });
  fireEvent.click(apply);
  await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Обрезка фото' })).toBeNull(), { timeout: 5000 });
}

export function quickDraft(extra: Partial<QuickCharacterDraft> = {}): QuickCharacterDraft {
  const openings: OpeningStage[] = [
    { title: 'Кухня', text: 'Привет, сосед.' },
    { title: '', text: 'Опять ты?' },
  ];
  return {
    name: 'Мира',
    age: 27,
    gender: 'female',
    description: 'Соседка',
    personality: 'Дерзкая',
    scenario: 'Кухня',
    openings,
    firstMes: 'Привет, сосед.',
    tags: ['соседка'],
    ...extra,
  };
}

