/** Delays of the frame's one-shot and repeating timers, in milliseconds. */
export const FRAME_TIMING = {
  secondCharacterRead: 1200,
  updateCheck: 4500,
  heartbeat: 5000,
  idleCheck: 15000,
} as const;
