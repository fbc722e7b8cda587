// The client for ES modules: the objects of index.cjs, the one implementation, which
// require('tarmilo') loads; one module for both, so that a TarmiloErreur is the same class
// whichever way it was loaded.
import client from './index.cjs';

export * from './index.cjs';
export default client.Tarmilo;
