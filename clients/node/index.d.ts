// The declarations of index.d.cts, for ES modules: the same objects, and Tarmilo as the
// default export.
import { Tarmilo } from './index.cjs';

export * from './index.cjs';
export default Tarmilo;
