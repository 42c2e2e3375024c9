// The JavaScript side of the translator module (served as /wasm/relsql.mjs): one translation's
// output bytes and its pieces. Used by the page's worker and by the tests in Node. The piece
// table's fields and kinds are the module's (core/piece_table.h): their names come from it.

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function cString(heap, at) {
  let end = at;
  while (heap[end] !== 0) end++;
  return decoder.decode(heap.subarray(at, end));
}

// "output_begin" -> "outputBegin"
const camel = (name) => name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());

// Returns translate(text, {postgresql, extended, exercise}): text is a string or UTF-8 bytes,
// translated with the postgresql target when `postgresql` is set, the extended language when
// `extended` is, and, when `exercise` is, a label comment first on its line ending a statement
// that has no ";" (as in the page's exercises and in grading); the result holds the output as bytes, the exit status, a fatal failure's
// message, and the piece table (`fields` numbers a piece, named by `names`, in camel case by
// `keys`; the kinds' names by their number in `kinds`).
export function translator(mod) {
  const fields = mod._relsql_piece_fields();
  const names = cString(mod.HEAPU8, mod._relsql_piece_field_names()).split(' ');
  const kinds = cString(mod.HEAPU8, mod._relsql_piece_kind_names()).split(' ');
  const keys = names.map(camel);
  return function translate(text, { postgresql = false, extended = false, exercise = false } = {}) {
    const input = typeof text === 'string' ? encoder.encode(text) : text;
    const at = mod._relsql_alloc(input.length);
    mod.HEAPU8.set(input, at);
    const count = mod._relsql_translate(at, input.length, postgresql ? 1 : 0, extended ? 1 : 0,
      exercise ? 1 : 0);
    mod._relsql_free(at);
    const heap = mod.HEAPU8;  // the memory may have grown: take the view afresh
    const out = mod._relsql_output();
    const bytes = heap.slice(out, out + mod._relsql_output_size());
    const tableAt = mod._relsql_pieces();
    const table = new Uint32Array(heap.buffer.slice(tableAt, tableAt + count * fields * 4));
    return {
      bytes,
      status: mod._relsql_status(),
      error: cString(heap, mod._relsql_error()),
      fields,
      names,
      keys,
      kinds,
      table,
    };
  };
}

// Returns analyse(text, schema, {extended, exercise}): the statements' trees and the diagnostics and
// findings of text, with the postgresql target, checked against the schema given in the schema
// file's form ("s(sno text, city text)" a line; none when it is empty), as the module's JSON
// parsed (web/wasm/analysis.h).
export function analyser(mod) {
  return function analyse(text, schema = '', { extended = false, exercise = false } = {}) {
    const input = typeof text === 'string' ? encoder.encode(text) : text;
    const schemaBytes = encoder.encode(schema);
    const at = mod._relsql_alloc(input.length);
    const schemaAt = mod._relsql_alloc(schemaBytes.length);
    mod.HEAPU8.set(input, at);
    mod.HEAPU8.set(schemaBytes, schemaAt);
    const size = mod._relsql_analyse(at, input.length, schemaAt, schemaBytes.length, 1,
      extended ? 1 : 0, exercise ? 1 : 0);
    mod._relsql_free(at);
    mod._relsql_free(schemaAt);
    const json = mod.HEAPU8.subarray(mod._relsql_analysis(), mod._relsql_analysis() + size);
    return JSON.parse(decoder.decode(json));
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
