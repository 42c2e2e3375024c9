// The JavaScript side of the translator module (served as /wasm/relsql.mjs): one translation's
// output bytes and its pieces. Used by the page's worker and by the tests in Node.

// Piece kinds, by their number in the module's piece table.
export const KINDS = ['query', 'division_error', 'error', 'comment', 'notice', 'trailer'];

const encoder = new TextEncoder();

function cString(heap, at) {
  let end = at;
  while (heap[end] !== 0) end++;
  return new TextDecoder().decode(heap.subarray(at, end));
}

// Returns translate(text, {postgresql}): text is a string or UTF-8 bytes, translated with the
// postgresql target when `postgresql` is set; the result holds the output as
// bytes, the exit status, a fatal failure's message, and the piece table (fields numbers a
// piece: kind, output begin and end, input begin and end, from line and column, to line and
// column; offsets in bytes, lines and columns from 1, columns in characters).
export function translator(mod) {
  const fields = mod._relsql_piece_fields();
  return function translate(text, { postgresql = false } = {}) {
    const input = typeof text === 'string' ? encoder.encode(text) : text;
    const at = mod._relsql_alloc(input.length);
    mod.HEAPU8.set(input, at);
    const count = mod._relsql_translate(at, input.length, postgresql ? 1 : 0);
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
      table,
    };
  };
}

// Returns analyse(text, schema): the statements' trees and the diagnostics and findings of
// text, with the postgresql target, checked against the schema given in the schema file's form
// ("s(sno text, city text)" a line; none when it is empty), as the module's JSON parsed.
export function analyser(mod) {
  return function analyse(text, schema = '') {
    const input = typeof text === 'string' ? encoder.encode(text) : text;
    const schemaBytes = encoder.encode(schema);
    const at = mod._relsql_alloc(input.length);
    const schemaAt = mod._relsql_alloc(schemaBytes.length);
    mod.HEAPU8.set(input, at);
    mod.HEAPU8.set(schemaBytes, schemaAt);
    const size = mod._relsql_analyse(at, input.length, schemaAt, schemaBytes.length, 1);
    mod._relsql_free(at);
    mod._relsql_free(schemaAt);
    const json = mod.HEAPU8.subarray(mod._relsql_analysis(), mod._relsql_analysis() + size);
    return JSON.parse(new TextDecoder().decode(json));
  };
}

// Piece number `n` of a translation as an object, with its text decoded from the output.
export function piece(result, n) {
  const { bytes, table, fields } = result;
  const i = n * fields;
  return {
    kind: KINDS[table[i]],
    begin: table[i + 1],
    end: table[i + 2],
    inputBegin: table[i + 3],
    inputEnd: table[i + 4],
    from: { line: table[i + 5], column: table[i + 6] },
    to: { line: table[i + 7], column: table[i + 8] },
    text: new TextDecoder().decode(bytes.subarray(table[i + 1], table[i + 2])),
  };
}

// All the pieces of a translation as objects.
export function pieces(result) {
  const list = [];
  for (let n = 0; n < result.table.length / result.fields; n++) list.push(piece(result, n));
  return list;
}
