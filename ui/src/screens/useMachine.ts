import { useCallback, useRef, useState } from 'react';

/**
 * Runs a pure reducer like `useReducer`, and also keeps its latest state
 * where a command can read it at once: a second press in the same frame, or
 * a command finishing after other events, sees what the first one did, not
 * the state of the render it was created in.
 */
export function useMachine<S, E>(reducer: (state: S, event: E) => S, init: () => S) {
  const latest = useRef<{ state: S } | null>(null);
  if (latest.current === null) latest.current = { state: init() };
  const box = latest.current;
  const [state, setState] = useState(box.state);
  const send = useCallback(
    (event: E) => {
      box.state = reducer(box.state, event);
      setState(box.state);
    },
    [box, reducer],
  );
  const now = useCallback(() => box.state, [box]);
  return [state, send, now] as const;
}
