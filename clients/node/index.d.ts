// The declarations of index.d.cts, for ES modules: the same objects, and Tarmilo as the
// default export.
export * from './index.cjs';
export { Tarmilo as default } from './index.cjs';
