export * from './bridge';
export * from './client';
export * from './shell';
export type * from './types';
