// The client for ES modules: the objects of index.cjs, the one implementation, which
// require('tarmilo') loads; one module for both, so that a TarmiloErreur is the same class
// whichever way it was loaded. Tarmilo is also the default export here.
export * from './index.cjs';
export { Tarmilo as default } from './index.cjs';
