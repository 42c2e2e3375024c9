// The data a link carries, read and written: its part data= holds a data file's name, which the
// page loads from beside itself (data=course.sql), or SQL as a URI component; its part dataz=
// holds SQL compressed, a raw deflate stream in base64url (what relsql --exercise-link writes
// with zlib). Runs in Node as well.

// A data file's name: letters, digits, "_", "-" and ".", not beginning with "." and ending in
// ".sql". It has no "/" and no "%": it names a file in the page's own folder and nowhere else.
const DATA_FILE = /^[A-Za-z0-9_-][A-Za-z0-9_.-]*\.sql$/;

export function isDataFile(name) {
  return typeof name === 'string' && DATA_FILE.test(name);
}

// SQL shorter than this (as a URI component) goes into a link as it is, readable.
export const PLAIN_DATA = 1000;

async function piped(bytes, stream) {
  const out = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(out).arrayBuffer());
}

function base64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 32768) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 32768));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error('it is not base64url');
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The text's UTF-8 bytes, compressed, in base64url.
export async function compress(text) {
  return base64url(await piped(new TextEncoder().encode(text), new CompressionStream('deflate-raw')));
}

// The text of a dataz= part (bytes that are no part of a UTF-8 character read as U+FFFD);
// throws an Error that says what is wrong.
export async function decompress(part) {
  const bytes = fromBase64url(part);
  let raw;
  try {
    raw = await piped(bytes, new DecompressionStream('deflate-raw'));
  } catch {
    throw new Error('it is not a compressed stream');
  }
  return new TextDecoder().decode(raw);
}

// The raw value of a link part (`name=`), still encoded, or null.
function rawPart(hash, name) {
  for (const part of hash.replace(/^#/, '').split('&')) {
    if (part.startsWith(`${name}=`)) return part.slice(name.length + 1);
  }
  return null;
}

// The data parts of a link's fragment as they stand ("&data=...&dataz=..."), or "".
export function dataParts(hash) {
  let parts = '';
  for (const name of ['data', 'dataz']) {
    const value = rawPart(hash, name);
    if (value !== null) parts += `&${name}=${value}`;
  }
  return parts;
}

// The data of a link's fragment: {file (a data file's name, or null), sql (or null), error
// (why a part could not be read, or null), part (the data parts as they came: "&data=...")}.
// With both, the file is loaded first and the SQL run after it.
export async function linkData(hash) {
  const data = rawPart(hash, 'data');
  const dataz = rawPart(hash, 'dataz');
  const result = { file: null, sql: null, error: null, part: '' };
  let value = null;
  if (data !== null) {
    try {
      value = decodeURIComponent(data);
    } catch {
      result.error = 'its part data= is not a URI component';
    }
  }
  if (value !== null && isDataFile(value)) result.file = value;
  else if (value !== null) result.sql = value;
  if (dataz !== null) {
    try {
      result.sql = await decompress(dataz);
    } catch (e) {
      result.error = `its part dataz= cannot be read: ${e.message}`;
    }
  }
  result.part = dataParts(hash);
  return result;
}

// The link's data parts for a file and SQL (either may be empty): the file by its name, the SQL
// as it is while it is short (and no file is named), else compressed when that is shorter.
export async function dataPart(file, sql) {
  let part = file ? `&data=${encodeURIComponent(file)}` : '';
  if (sql) {
    const plain = encodeURIComponent(sql);
    if (!file && plain.length < PLAIN_DATA) return `&data=${plain}`;
    const packed = await compress(sql);
    part += !file && plain.length <= packed.length ? `&data=${plain}` : `&dataz=${packed}`;
  }
  return part;
}
