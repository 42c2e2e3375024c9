// Translates off the page's thread, so that a long script does not hold up typing. Each
// message {seq, text, schema, limit, extended, exercise} is answered with {seq, extended,
// splices or output, statements, count, status, schemaError, ms}: the postgresql target's
// output (of the extended language when `extended` is set) as the changes to the output last
// sent (splices, [{from, to, text}] in its UTF-16 offsets, in order) or whole, the number of
// statements, and the statements the page shows (statements.js; the script's first `limit`,
// with their trees and findings, checked against the schema), null when they are those last
// sent. Only the statements that an edit changed are translated again (script.js). In a long
// script the cards come first: {seq, partial: true, statements} before the answer.
import createRelsql from './wasm/relsql.mjs';
import { answerer } from './relsql.js';
import { Script } from './script.js';

const LONG = 65536;
const ready = createRelsql().then((mod) => new Script(answerer(mod)));

self.onmessage = async ({ data }) => {
  const script = await ready;
  const started = performance.now();
  const extended = Boolean(data.extended);
  // with an exercise, a label comment first on its line ends a statement without its ";"
  const exercise = Boolean(data.exercise);
  const answer = script.update(data.text, { schema: data.schema, extended, exercise,
    limit: data.limit });
  const translated = performance.now();
  let { statements } = answer;
  if (statements && data.text.length >= LONG) {
    self.postMessage({ seq: data.seq, partial: true, statements });
    statements = null;
  }
  self.postMessage({ ...answer, statements, seq: data.seq, extended,
    ms: performance.now() - started, translateMs: translated - started });
};
