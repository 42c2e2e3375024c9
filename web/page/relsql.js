// The JavaScript side of the translator module (served as /wasm/relsql.mjs): one call of it,
// relsql_analyse, translates a text and gives its output bytes, its pieces, its units and their
// analyses. Used by the page's worker and by the tests in Node. The tables' fields and the
// pieces' kinds are the module's (core/piece_table.h, web/wasm/analysis.h): their names come
// from it.

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function cString(heap, at) {
  let end = at;
  while (heap[end] !== 0) end++;
  return decoder.decode(heap.subarray(at, end));
}

// "output_begin" -> "outputBegin"
const camel = (name) => name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());

// The module's one call: answer(text, {schema, postgresql, extended, exercise, line, column,
// treesFor}) translates text (a string or UTF-8 bytes), a part of a script that begins at
// `line` and `column` of it (web/wasm/analysis.h), with the postgresql target when
// `postgresql` is set, the extended language when `extended` is, and, when `exercise` is, a
// label comment first on its line ending a statement that has no ";" (as in the page's
// exercises and in grading), checked against `schema` (the schema file's form, "s(sno text,
// city text)" a line; none when it is empty). The answer holds the output as bytes, the exit
// status, a fatal failure's message, the schema's error, the piece table (`fields` numbers a
// piece, named by `names`, in camel case by `keys`; the kinds' names by their number in
// `kinds`), the units (`unitFields` numbers a unit, named by `unitNames`) and the units'
// analyses as bytes of JSON.
export function answerer(mod) {
  const fields = mod._relsql_piece_fields();
  const unitFields = mod._relsql_unit_fields();
  const names = cString(mod.HEAPU8, mod._relsql_piece_field_names()).split(' ');
  const kinds = cString(mod.HEAPU8, mod._relsql_piece_kind_names()).split(' ');
  const unitNames = cString(mod.HEAPU8, mod._relsql_unit_field_names()).split(' ');
  const keys = names.map(camel);
  const U = Object.fromEntries(unitNames.map((n, i) => [camel(n), i]));
  function answer(text, { schema = '', postgresql = false, extended = false, exercise = false,
    line = 1, column = 1, treesFor = 0 } = {}) {
    const input = typeof text === 'string' ? encoder.encode(text) : text;
    const schemaBytes = typeof schema === 'string' ? encoder.encode(schema) : schema;
    const at = mod._relsql_alloc(input.length);
    const schemaAt = mod._relsql_alloc(schemaBytes.length);
    mod.HEAPU8.set(input, at);
    mod.HEAPU8.set(schemaBytes, schemaAt);
    const count = mod._relsql_analyse(at, input.length, schemaAt, schemaBytes.length,
      (postgresql ? 1 : 0) | (extended ? 2 : 0) | (exercise ? 4 : 0), line, column,
      Math.min(treesFor, 0xffffffff)) >>> 0;
    mod._relsql_free(at);
    mod._relsql_free(schemaAt);
    const heap = mod.HEAPU8;  // the memory may have grown: take the view afresh
    const unitsAt = mod._relsql_units();
    const units = new Uint32Array(heap.buffer.slice(unitsAt, unitsAt + count * unitFields * 4));
    const last = (count - 1) * unitFields;
    const pieceCount = count ? units[last + U.pieceEnd] : 0;
    const tableAt = mod._relsql_pieces();
    const table = new Uint32Array(heap.buffer.slice(tableAt, tableAt + pieceCount * fields * 4));
    const out = mod._relsql_output();
    const bytes = heap.slice(out, out + mod._relsql_output_size());
    const analysisAt = mod._relsql_analysis();
    const analysis = heap.slice(analysisAt, analysisAt + (count ? units[last + U.analysisEnd] : 0));
    return {
      bytes,
      status: mod._relsql_status(),
      error: cString(heap, mod._relsql_error()),
      schemaError: cString(heap, mod._relsql_schema_error()),
      fields,
      names,
      keys,
      kinds,
      table,
      unitFields,
      unitNames,
      U,
      units,
      count,
      analysis,
    };
  }
  return answer;
}

// The fields of the piece table that are offsets: into the input in bytes, into it in UTF-16
// code units, into the output.
const INPUT_FIELDS = ['input_begin', 'input_end'];
const UTF16_FIELDS = ['span_begin', 'span_end', 'rest_end', 'token_begin', 'token_end'];
const OUTPUT_FIELDS = ['output_begin', 'output_end', 'sql_begin', 'sql_end'];

// The piece table of a whole answer, its offsets counted from the start of the text and of the
// output as in the command line's pieces (core/piece_table.h).
export function wholeTable(result) {
  const { table, fields, names, units, unitFields, U, count } = result;
  const whole = new Uint32Array(table);
  const inputAt = INPUT_FIELDS.map((n) => names.indexOf(n));
  const utf16At = UTF16_FIELDS.map((n) => names.indexOf(n));
  const outputAt = OUTPUT_FIELDS.map((n) => names.indexOf(n));
  for (let u = 0; u < count; u++) {
    const row = u * unitFields;
    const base = [units[row + U.inputBegin], units[row + U.utf16Begin], units[row + U.outputBegin]];
    for (let p = units[row + U.pieceBegin]; p < units[row + U.pieceEnd]; p++) {
      const i = p * fields;
      for (const k of inputAt) whole[i + k] = table[i + k] + base[0];
      for (const k of utf16At) whole[i + k] = table[i + k] + base[1];
      for (const k of outputAt) whole[i + k] = table[i + k] + base[2];
    }
  }
  return whole;
}

// Returns translate(text, {postgresql, extended, exercise}): the module's answer for a whole
// text, its piece table counted from the start of the text and of the output.
export function translator(mod) {
  const answer = answerer(mod);
  return function translate(text, { postgresql = false, extended = false, exercise = false } = {}) {
    const result = answer(text, { postgresql, extended, exercise });
    return { ...result, table: wholeTable(result) };
  };
}

// A unit's analysis `part` added at the end of the analysis `whole`: its statements, its labels
// (their statements' indexes after those already there) and its diagnostics (their tokens'
// places moved by `base`, where the unit begins in UTF-16 code units).
export function appendAnalysis(whole, part, base) {
  const before = whole.statements.length;
  whole.statements.push(...part.statements);
  for (const l of part.labels) {
    whole.labels.push({ ...l, statement: l.statement === null ? null : l.statement + before });
  }
  for (const d of part.diagnostics) {
    whole.diagnostics.push({ ...d, token: [d.token[0] + base, d.token[1] + base] });
  }
}

// The analysis of a whole answer in one object: the units' statements, labels and diagnostics
// one after another (a label's statement and a diagnostic's token counted from the start), with
// the status as the checks see it (1 also when a check found an error) and the schema's error.
export function wholeAnalysis(result) {
  const { units, unitFields, U, count, analysis } = result;
  const whole = { status: result.status, schema_error: result.schemaError, statements: [],
    labels: [], diagnostics: [] };
  for (let u = 0; u < count; u++) {
    const row = u * unitFields;
    if (units[row + U.analysisBegin] === units[row + U.analysisEnd]) continue;
    const part = JSON.parse(decoder.decode(analysis.subarray(units[row + U.analysisBegin],
      units[row + U.analysisEnd])));
    appendAnalysis(whole, part, units[row + U.utf16Begin]);
  }
  if (whole.status !== 2 && whole.diagnostics.some((d) => d.severity === 'error')) whole.status = 1;
  return whole;
}

// Returns analyse(text, schema, {extended, exercise}): the statements' trees and the diagnostics
// and findings of text, with the postgresql target, checked against the schema given in the
// schema file's form (none when it is empty), as the module's analysis of a whole text
// (web/wasm/analysis.h, analyse()).
export function analyser(mod) {
  const answer = answerer(mod);
  return function analyse(text, schema = '', { extended = false, exercise = false } = {}) {
    return wholeAnalysis(answer(text, { schema, postgresql: true, extended, exercise,
      treesFor: Infinity }));
  };
}

// Piece number `n` of a translation as an object: each field of the table by its name in
// camel case (outputBegin, spanBegin, tokenLine, ...), the kind by its name, endOfInput as a
// boolean, the piece's text decoded from the output and a query's SQL (else null).
export function piece(result, n) {
  const { bytes, table, fields, keys, kinds } = result;
  const i = n * fields;
  const p = {};
  keys.forEach((key, k) => { p[key] = table[i + k]; });
  p.kind = kinds[p.kind];
  p.endOfInput = p.endOfInput === 1;
  p.text = decoder.decode(bytes.subarray(p.outputBegin, p.outputEnd));
  p.sql = p.kind === 'query' ? decoder.decode(bytes.subarray(p.sqlBegin, p.sqlEnd)) : null;
  return p;
}

// All the pieces of a translation as objects.
export function pieces(result) {
  const list = [];
  for (let n = 0; n < result.table.length / result.fields; n++) list.push(piece(result, n));
  return list;
}
