import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { gridColumns, gridWindow, type GridWindow } from '../../lib/gridWindow';

/** The grid's narrowest column, as its stylesheet says (`minmax(176px, 1fr)`). */
const MIN_COLUMN = 176;
/** Rows mounted beyond each edge of the viewport, so scrolling and Tab find them ready. */
const OVERSCAN_ROWS = 2;
/**
 * Items mounted before the grid has been measured once: enough to measure a
 * tile by. The measured window replaces them before the first paint (the
 * measurement is a layout effect), so mounting more only costs the first
 * frame the tiles it drops again.
 */
const FIRST_PASS_ITEMS = 8;

export interface GridWindowing {
  /** The scrolling element around the grid. */
  bodyRef: RefObject<HTMLDivElement | null>;
  /** The grid element. */
  gridRef: RefObject<HTMLDivElement | null>;
  /** The items to mount and the space of the others; null mounts every item. */
  range: GridWindow | null;
  onScroll: () => void;
}

interface Measured {
  tile: number;
  create: number;
}

const sameWindow = (a: GridWindow, b: GridWindow) =>
  a.first === b.first && a.end === b.end && a.before === b.before && a.after === b.after;

/**
 * Keeps only the grid rows near the viewport mounted, so a keystroke in the
 * search or a scroll touches a few dozen tiles instead of thousands. Item 0 may
 * be taller than a tile (`tallFirstItem`: the create tile). Without layout
 * (nothing has a width, as in a page without rendering) every item is mounted.
 */
export function useGridWindow(count: number, tallFirstItem: boolean): GridWindowing {
  const bodyRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  // null until the first measurement; 'all' where there is no layout.
  const [state, setState] = useState<GridWindow | 'all' | null>(null);
  const measured = useRef<Measured>({ tile: 0, create: 0 });
  const shape = useRef({ count, tallFirstItem });
  shape.current = { count, tallFirstItem };

  const update = useCallback(() => {
    const body = bodyRef.current;
    const grid = gridRef.current;
    if (!body || !grid) return;
    if (body.clientWidth === 0) {
      setState('all');
      return;
    }
    const style = getComputedStyle(grid);
    const rowGap = parseFloat(style.rowGap) || 0;
    const columnGap = parseFloat(style.columnGap) || 0;
    const columns = gridColumns(grid.clientWidth, MIN_COLUMN, columnGap);
    // Grid items stretch to their row, so the natural heights are read from
    // their content: a tile's main button, the create tile's last child.
    const tile = grid.querySelector<HTMLElement>('.character-tile-main');
    if (tile) measured.current.tile = tile.getBoundingClientRect().height;
    const create = grid.querySelector<HTMLElement>('.create-tile');
    if (create?.lastElementChild) {
      measured.current.create = create.lastElementChild.getBoundingClientRect().bottom - create.getBoundingClientRect().top;
    }
    const { count, tallFirstItem } = shape.current;
    // Before any tile was measured, a tile's picture is 3:4 of the column.
    const columnWidth = (grid.clientWidth - (columns - 1) * columnGap) / columns;
    const rowHeight = measured.current.tile || (columnWidth * 4) / 3;
    const firstRowHeight = tallFirstItem
      ? Math.max(measured.current.create, count > 1 && columns > 1 ? rowHeight : 0)
      : rowHeight;
    const bodyBox = body.getBoundingClientRect();
    const top = bodyBox.top + body.clientTop - grid.getBoundingClientRect().top;
    const next = gridWindow({ count, columns, firstRowHeight, rowHeight, gap: rowGap }, top, body.clientHeight, OVERSCAN_ROWS);
    setState((current) => (current !== null && current !== 'all' && sameWindow(current, next) ? current : next));
  }, []);

  useLayoutEffect(update, [count, tallFirstItem, state, update]);

  useEffect(() => {
    const body = bodyRef.current;
    if (!body || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => update());
    observer.observe(body);
    return () => observer.disconnect();
  }, [update]);

  let range: GridWindow | null;
  if (state === 'all') range = null;
  else if (state === null) range = { first: 0, end: Math.min(count, FIRST_PASS_ITEMS), before: 0, after: 0 };
  else range = state;
  return { bodyRef, gridRef, range, onScroll: update };
}
