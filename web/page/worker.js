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
let answer = null;
const ready = createRelsql().then((mod) => {
  answer = answerer(mod);
  return new Script(answer);
});

// The engine compiles the module's code quickly first and well only once it has run a while:
// a few translations of a script of every kind of statement, between the page's requests, make
// the first long script pasted as fast as the ones after it.
const KINDS = [
  "REST(s) WHERE city='London';\n",
  '(sname, city): REST(s) WHERE status>10 AND city<>\'Paris\';\n',
  "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';\n",
  '(city): s MINUS (city): REST(s) WHERE status=20;\n',
  '/* a comment */ s JOIN sp JOIN p WHERE s.sno=sp.sno AND sp.pno=p.pno AND qty>100;\n',
  '(pno): p UNION (pno): sp INTERSECT (pno): REST(p) WHERE NOT (weight < 12 OR color = \'Red\');\n',
  'p TIMES j;\n',
  'R S T;\n',
  '(a): (R x) JOIN y WHERE x.a = y.b;\n',
];
let warm = false;
function warmUp(settings, round = 0) {
  if (round === 8) return;
  setTimeout(() => {
    let text = '';
    for (let i = 0; text.length < 16384 * (round + 1); i++) text += KINDS[(i * 7 + round) % KINDS.length];
    new Script(answer).update(text, settings);
    warmUp(settings, round + 1);
  }, 0);
}

self.onmessage = async ({ data }) => {
  const script = await ready;
  const started = performance.now();
  const extended = Boolean(data.extended);
  // with an exercise, a label comment first on its line ends a statement without its ";"
  const exercise = Boolean(data.exercise);
  const changes = script.update(data.text, { schema: data.schema, extended, exercise,
    limit: data.limit });
  const translated = performance.now();
  let { statements } = changes;
  if (statements && data.text.length >= LONG) {
    self.postMessage({ seq: data.seq, partial: true, statements });
    statements = null;
  }
  self.postMessage({ ...changes, statements, seq: data.seq, extended,
    ms: performance.now() - started, translateMs: translated - started });
  if (!warm && data.schema) {  // once the page has its tables: as it translates from then on
    warm = true;
    warmUp({ schema: data.schema, extended, exercise, limit: data.limit });
  }
};
