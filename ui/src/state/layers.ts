// Full-window layers (onboarding, the creator windows, the update dialog):
// while one is shown the frame's keyboard shortcuts do nothing. A component
// that covers the window calls `useFullWindowLayer()` while it is mounted.

import { createContext, useContext, useEffect } from 'react';

export interface LayerRegistry {
  add(): () => void;
}

export const LayerContext = createContext<LayerRegistry>({ add: () => () => {} });

export function useFullWindowLayer(active: boolean = true): void {
  const registry = useContext(LayerContext);
  useEffect(() => (active ? registry.add() : undefined), [registry, active]);
}
