// The declarations of schema.d.cts, for ES modules.
export * from './schema.cjs';
