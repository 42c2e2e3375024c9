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

// String offsets of (line, column) positions of a text and back, columns counted in characters
// (code points): what the module's UTF-16 offsets must agree with.
export class TextPositions {
  constructor(text) {
    this.text = text;
    this.starts = [0];
    for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) this.starts.push(i + 1);
  }

  offset({ line, column }) {
    let at = this.starts[line - 1] ?? this.text.length;
    for (let c = 1; c < column && at < this.text.length; c++) {
      at += this.text.codePointAt(at) > 0xffff ? 2 : 1;
    }
    return at;
  }

  // The line and column of a string offset.
  place(offset) {
    let lo = 0, hi = this.starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= offset) lo = mid; else hi = mid - 1;
    }
    return { line: lo + 1, column: [...this.text.slice(this.starts[lo], offset)].length + 1 };
  }
}
