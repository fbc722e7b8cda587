// The schema's validation for ES modules: the functions of schema.cjs, the one implementation,
// which require('tarmilo/schema') loads.
export * from './schema.cjs';
