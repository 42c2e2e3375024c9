// Translates off the page's thread, so that a long script does not hold up typing. Each
// message {seq, text} is answered with {seq, output, bytes, pieces, status, error, ms}.
import createRelsql from '/wasm/relsql.mjs';
import { pieces, translator } from './relsql.js';

const ready = createRelsql().then(translator);

self.onmessage = async ({ data }) => {
  const translate = await ready;
  const started = performance.now();
  const result = translate(data.text);
  const list = pieces(result);
  const output = new TextDecoder().decode(result.bytes);
  self.postMessage({
    seq: data.seq,
    output,
    bytes: result.bytes,
    pieces: list,
    status: result.status,
    error: result.error,
    ms: performance.now() - started,
  }, [result.bytes.buffer]);
};
