// Translates off the page's thread, so that a long script does not hold up typing. Each
// message {seq, text, schema, limit, extended} is answered with {seq, output, pieces, count,
// analysis, status, extended, ms}: the postgresql target's output (of the extended language when
// `extended` is set), the number of statements, and the pieces as objects (relsql.js) and the
// analysis (trees and findings, checked against the schema) of the script's first `limit`
// statements, the ones the page shows.
import createRelsql from '/wasm/relsql.mjs';
import { analyser, pieces, translator } from './relsql.js';

const encoder = new TextEncoder();
const ready = createRelsql().then((mod) => ({ translate: translator(mod), analyse: analyser(mod) }));

const STATEMENT_KINDS = new Set(['query', 'error', 'division_error']);

self.onmessage = async ({ data }) => {
  const { translate, analyse } = await ready;
  const extended = Boolean(data.extended);
  const started = performance.now();
  const bytes = encoder.encode(data.text);
  const result = translate(bytes, { postgresql: true, extended });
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
  const analysis = analyse(cut === bytes.length ? bytes : bytes.subarray(0, cut), data.schema, { extended });
  self.postMessage({
    seq: data.seq,
    extended,
    output: new TextDecoder().decode(result.bytes),
    pieces: list.slice(0, shown),
    count,
    analysis,
    status: result.status,
    ms: performance.now() - started,
    translateMs: translated - started,
  });
};
