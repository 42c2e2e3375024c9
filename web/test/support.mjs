// Paths and loaders shared by the playground's tests.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const wasmDir = path.join(root, 'build', 'wasm', 'web');
export const nativeDir = path.join(root, 'build', 'web-native');
export const cli = path.join(nativeDir, 'relsql');
export const twin = path.join(nativeDir, 'web', 'relsql_pieces');

// The module, loaded in Node: its loader fetches relsql.wasm by URL in a browser, so here it
// gets the bytes instead.
export async function loadModule({ analysis = false } = {}) {
  const { default: createRelsql } = await import(path.join(wasmDir, 'relsql.mjs'));
  const { translator, analyser } = await import(path.join(root, 'web', 'page', 'relsql.js'));
  const mod = await createRelsql({ wasmBinary: fs.readFileSync(path.join(wasmDir, 'relsql.wasm')) });
  return analysis ? analyser(mod) : translator(mod);
}
