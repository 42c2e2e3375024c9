// Translates off the page's thread, so that a long script does not hold up typing. Each
// message {seq, text, schema, limit, extended} is answered with {seq, output, pieces, count,
// analysis, status, extendedAvailable, ms}: the postgresql target's output, the number of statements, and the pieces as
// objects (relsql.js) and the analysis (trees and findings, checked against the schema) of the
// script's first `limit` statements, the ones the page shows.
import createRelsql from '/wasm/relsql.mjs';
import { analyser, pieces, translator } from './relsql.js';

const encoder = new TextEncoder();
// The extended language is the module's to offer: with relsql_set_extended(on) it has it.
const ready = createRelsql().then((mod) => ({ translate: translator(mod), analyse: analyser(mod),
  setExtended: typeof mod._relsql_set_extended === 'function' ? (on) => mod._relsql_set_extended(on ? 1 : 0) : null }));

const STATEMENT_KINDS = new Set(['query', 'error', 'division_error']);

self.onmessage = async ({ data }) => {
  const { translate, analyse, setExtended } = await ready;
  setExtended?.(data.extended);
  const started = performance.now();
  const bytes = encoder.encode(data.text);
  const result = translate(bytes, { postgresql: true });
  const list = pieces(result);
  // the pieces and the analysis stop where the first statement not shown begins
  let cut = bytes.length;
  let shown = list.length;
  let count = 0;
  for (const [i, p] of list.entries()) {
    if (STATEMENT_KINDS.has(p.kind) && count++ === data.limit && shown === list.length) {
      cut = p.inputBegin;
      shown = i;
    }
  }
  const translated = performance.now();
  const analysis = analyse(cut === bytes.length ? bytes : bytes.subarray(0, cut), data.schema);
  self.postMessage({
    seq: data.seq,
    output: new TextDecoder().decode(result.bytes),
    pieces: list.slice(0, shown),
    count,
    analysis,
    status: result.status,
    extendedAvailable: setExtended !== null,
    ms: performance.now() - started,
    translateMs: translated - started,
  });
};
