// Translates off the page's thread, so that a long script does not hold up typing. Each
// message {seq, text, schema, limit, extended, exercise} is answered with {seq, output, pieces, count,
// analysis, status, extended, ms}: the postgresql target's output (of the extended language when
// `extended` is set), the number of statements, and the pieces as objects (relsql.js) and the
// analysis (trees and findings, checked against the schema) of the script's first `limit`
// statements, the ones the page shows. In a long script the cards come first: when a beginning
// of the text holds those statements whole, {seq, partial: true, pieces, analysis} answers
// from its translation, and the final answer, of the whole text, has no pieces and no analysis
// (a script is translated statement by statement, so the first statements of a beginning are
// those of the whole).
import createRelsql from './wasm/relsql.mjs';
import { analyser, piece, translator } from './relsql.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const ready = createRelsql().then((mod) => ({ translate: translator(mod), analyse: analyser(mod) }));

// The length of the latest text and where its first statement not shown began (bytes): the
// next text's beginning is guessed from them.
let latest = null;
// A beginning is tried only for texts this long, and reaches this far past the guess.
const LONG = 65536;
const MARGIN = 4096;

const STATEMENT_KINDS = new Set(['query', 'error', 'division_error']);

// The pieces up to where statement number `limit` + 1 begins, as objects, with that place (in
// bytes) and the number of statements; `cut` is null when the translation has no more.
function shownPieces(result, limit) {
  const { table, fields, names, kinds } = result;
  const kindAt = names.indexOf('kind');
  const inputAt = names.indexOf('input_begin');
  const statementKind = kinds.map((k) => STATEMENT_KINDS.has(k));
  const total = table.length / fields;
  let cut = null;
  let shown = total;
  let count = 0;
  for (let i = 0; i < total; i++) {
    if (statementKind[table[i * fields + kindAt]] && count++ === limit && cut === null) {
      cut = table[i * fields + inputAt];
      shown = i;
    }
  }
  const list = [];
  for (let i = 0; i < shown; i++) list.push(piece(result, i));
  return { list, cut, count };
}

self.onmessage = async ({ data }) => {
  const { translate, analyse } = await ready;
  const extended = Boolean(data.extended);
  // with an exercise, a label comment first on its line ends a statement without its ";"
  const exercise = Boolean(data.exercise);
  const started = performance.now();
  const bytes = encoder.encode(data.text);
  const options = { postgresql: true, extended, exercise };
  let partial = null;
  if (latest && bytes.length >= LONG) {
    const end = latest.cut + (bytes.length - latest.length) + MARGIN;
    if (end > 0 && end < bytes.length) {
      const shown = shownPieces(translate(bytes.subarray(0, end), options), data.limit);
      if (shown.cut !== null) {
        partial = shown;
        self.postMessage({ seq: data.seq, partial: true, pieces: shown.list,
          analysis: analyse(bytes.subarray(0, shown.cut), data.schema, { extended, exercise }) });
      }
    }
  }
  const result = translate(bytes, options);
  const shown = shownPieces(result, data.limit);
  const cut = shown.cut ?? bytes.length;
  latest = { length: bytes.length, cut };
  const translated = performance.now();
  self.postMessage({
    seq: data.seq,
    extended,
    output: decoder.decode(result.bytes),
    pieces: partial ? null : shown.list,
    count: shown.count,
    analysis: partial ? null : analyse(bytes.subarray(0, cut), data.schema, { extended, exercise }),
    status: result.status,
    ms: performance.now() - started,
    translateMs: translated - started,
  });
};
