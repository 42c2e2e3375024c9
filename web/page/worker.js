// Translates off the page's thread, so that a long script does not hold up typing. Each
// message {seq, text, schema, limit, extended} is answered with {seq, output, pieces, count,
// analysis, status, extended, ms}: the postgresql target's output (of the extended language when
// `extended` is set), the number of statements, and the pieces as objects (relsql.js) and the
// analysis (trees and findings, checked against the schema) of the script's first `limit`
// statements, the ones the page shows.
import createRelsql from '/wasm/relsql.mjs';
import { analyser, piece, translator } from './relsql.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const ready = createRelsql().then((mod) => ({ translate: translator(mod), analyse: analyser(mod) }));

const STATEMENT_KINDS = new Set(['query', 'error', 'division_error']);

self.onmessage = async ({ data }) => {
  const { translate, analyse } = await ready;
  const extended = Boolean(data.extended);
  const started = performance.now();
  const bytes = encoder.encode(data.text);
  const result = translate(bytes, { postgresql: true, extended });
  // the pieces and the analysis stop where the first statement not shown begins: only the
  // pieces before it are made into objects, the statements after it are only counted
  const { table, fields, names, kinds } = result;
  const kindAt = names.indexOf('kind');
  const inputAt = names.indexOf('input_begin');
  const statementKind = kinds.map((k) => STATEMENT_KINDS.has(k));
  const total = table.length / fields;
  let cut = bytes.length;
  let shown = total;
  let count = 0;
  for (let i = 0; i < total; i++) {
    if (statementKind[table[i * fields + kindAt]] && count++ === data.limit && shown === total) {
      cut = table[i * fields + inputAt];
      shown = i;
    }
  }
  const list = [];
  for (let i = 0; i < shown; i++) list.push(piece(result, i));
  const translated = performance.now();
  const analysis = analyse(cut === bytes.length ? bytes : bytes.subarray(0, cut), data.schema, { extended });
  self.postMessage({
    seq: data.seq,
    extended,
    output: decoder.decode(result.bytes),
    pieces: list,
    count,
    analysis,
    status: result.status,
    ms: performance.now() - started,
    translateMs: translated - started,
  });
};
