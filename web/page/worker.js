// Translates off the page's thread, so that a long script does not hold up typing. Each
// message {seq, text} is answered with {seq, output, bytes, table, fields, status, error, ms}:
// the output as text and as bytes, and the piece table (see relsql.js).
import createRelsql from '/wasm/relsql.mjs';
import { translator } from './relsql.js';

const ready = createRelsql().then(translator);

self.onmessage = async ({ data }) => {
  const translate = await ready;
  const started = performance.now();
  const result = translate(data.text);
  const output = new TextDecoder().decode(result.bytes);
  self.postMessage({
    seq: data.seq,
    output,
    bytes: result.bytes,
    table: result.table,
    fields: result.fields,
    status: result.status,
    error: result.error,
    ms: performance.now() - started,
  }, [result.bytes.buffer, result.table.buffer]);
};
