// The part of a long grid that is mounted: only the rows near the viewport,
// with the space of the rows above and below kept as padding so the scroll
// height and position stay those of the whole grid.
//
// The grid is `repeat(auto-fill, minmax(minColumn, 1fr))` with one gap between
// rows and columns; its first row may be taller than the others (it can hold
// a taller tile), every other row has one height.

export interface GridShape {
  /** Number of items in the grid. */
  count: number;
  columns: number;
  firstRowHeight: number;
  rowHeight: number;
  gap: number;
}

export interface GridWindow {
  /** Index of the first mounted item. */
  first: number;
  /** One past the last mounted item. */
  end: number;
  /** Height of the rows above the mounted ones, gaps included. */
  before: number;
  /** Height of the rows below the mounted ones, gaps included. */
  after: number;
}

/** The columns CSS makes of `repeat(auto-fill, minmax(minColumn, 1fr))` at this width. */
export function gridColumns(width: number, minColumn: number, gap: number): number {
  return Math.max(1, Math.floor((width + gap) / (minColumn + gap)));
}

function rowTop(shape: GridShape, row: number): number {
  if (row <= 0) return 0;
  return shape.firstRowHeight + shape.gap + (row - 1) * (shape.rowHeight + shape.gap);
}

function rowBottom(shape: GridShape, row: number): number {
  return rowTop(shape, row) + (row === 0 ? shape.firstRowHeight : shape.rowHeight);
}

/** The row holding the vertical position y (grid coordinates; a gap belongs to the row below it). */
function rowAt(shape: GridShape, y: number): number {
  if (y < shape.firstRowHeight + shape.gap) return 0;
  return 1 + Math.floor((y - shape.firstRowHeight - shape.gap) / (shape.rowHeight + shape.gap));
}

/**
 * The items to mount for a viewport showing grid coordinates [top, top + height),
 * plus `overscan` rows on each side. An empty grid mounts nothing.
 */
export function gridWindow(shape: GridShape, top: number, height: number, overscan: number): GridWindow {
  const rows = Math.ceil(shape.count / shape.columns);
  if (rows === 0) return { first: 0, end: 0, before: 0, after: 0 };
  const last = rows - 1;
  const startRow = Math.min(last, Math.max(0, rowAt(shape, top) - overscan));
  const endRow = Math.max(startRow, Math.min(last, rowAt(shape, top + Math.max(0, height)) + overscan));
  return {
    first: startRow * shape.columns,
    end: Math.min(shape.count, (endRow + 1) * shape.columns),
    before: rowTop(shape, startRow),
    after: rowBottom(shape, last) - rowBottom(shape, endRow),
  };
}
