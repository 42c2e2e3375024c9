// The data a link carries (web/page/dataset.js), in Node: which names are data files, the
// compressed form against zlib's (what relsql --exercise-link writes), and the link's parts.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { compress, dataPart, dataParts, decompress, isDataFile, linkData, PLAIN_DATA } from '../page/dataset.js';
import { cli, root } from './support.mjs';

const out = path.join(root, 'build', 'web-test');
fs.mkdirSync(out, { recursive: true });

test('a data file is named by letters, digits, _, - and ., ends in .sql, and does not begin with .', () => {
  // name -> whether the page loads it from beside itself
  const cases = [
    ['course.sql', true], ['Course_2024-v2.sql', true], ['a.b.sql', true], ['-x.sql', true], ['_.sql', true],
    ['x.SQL', false], ['.sql', false], ['.course.sql', false], ['..sql', false], ['course.sql.txt', false],
    ['sub/course.sql', false], ['../course.sql', false], ['sub\\course.sql', false], ['%2e%2e.sql', false],
    ['a b.sql', false], ['café.sql', false], ['course.sql\n', false], ['', false], ['sql', false],
    ['https:x.sql', false], ['create table t (a int);', false],
  ];
  for (const [name, expected] of cases) assert.equal(isDataFile(name), expected, JSON.stringify(name));
  assert.equal(isDataFile(null), false);
});

// Texts that a compressed form must carry byte for byte: empty, one character, characters beyond
// ASCII and beyond the BMP, line ends of both kinds, every size around a base64 group, and more
// than one deflate block of text that compresses poorly.
let seed = 7;
const noise = Array.from({ length: 200000 }, () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return String.fromCharCode(32 + (seed >> 16) % 95);
}).join('');
const texts = ['', 'a', 'ab', 'abc', 'abcd', "insert into t values ('Zürich', '→', '😀');\r\n\n",
  'x'.repeat(100000), noise];

test('compressed data: the page reads what zlib writes, and zlib reads what the page writes', async () => {
  for (const text of texts) {
    const packed = await compress(text);
    assert.match(packed, /^[A-Za-z0-9_-]*$/);
    assert.equal(zlib.inflateRawSync(Buffer.from(packed, 'base64url')).toString(), text);
    assert.equal(await decompress(zlib.deflateRawSync(Buffer.from(text), { level: 9 }).toString('base64url')), text);
    assert.equal(await decompress(packed), text);
  }
  // what is not a compressed stream in base64url says so
  const cases = [
    ['a*b', 'it is not base64url'],
    ['abcde', 'it is not base64url'],  // a group of one character holds no byte
    ['a+b/', 'it is not base64url'],   // base64's own alphabet, not the link's
    [Buffer.from('not deflate at all').toString('base64url'), 'it is not a compressed stream'],
    [zlib.deflateSync(Buffer.from('a zlib header')).toString('base64url'), 'it is not a compressed stream'],
    [zlib.deflateRawSync(Buffer.from('cut short'.repeat(50))).toString('base64url').slice(0, 12), 'it is not a compressed stream'],
  ];
  for (const [part, message] of cases) {
    await assert.rejects(decompress(part), { message }, part);
  }
});

test('the command line\'s dataz= is the data file\'s bytes, as the page reads them', async () => {
  const file = path.join(out, 'dataz-course.sql');
  const sql = `-- Grüße, a course\ncreate table t (a int, b text);\n${
    Array.from({ length: 300 }, (_, i) => `insert into t values (${i}, 'row ${i} → ok');`).join('\n')}\n`;
  fs.writeFileSync(file, sql);
  const ref = path.join(out, 'dataz-ref.ra');
  fs.writeFileSync(ref, '/* q1 */ (b): REST(t) WHERE a=7;\n');
  const made = spawnSync(cli, [`--grade=${ref}`, `--sample=${file}`, '--exercise-link=https://example.org/c/'],
    { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const [, exercise, part] = /^https:\/\/example\.org\/c\/#exercise=([^&]+)&dataz=([A-Za-z0-9_-]+)\n$/.exec(made.stdout);
  assert.deepEqual(JSON.parse(decodeURIComponent(exercise)).tasks[0].rows, [['row 7 → ok']]);
  assert.equal(await decompress(part), sql);
  assert.equal(zlib.inflateRawSync(Buffer.from(part, 'base64url')).toString(), sql);
  const data = await linkData(made.stdout.trim().slice(made.stdout.indexOf('#')));
  assert.deepEqual(data, { file: null, sql, error: null, part: `&dataz=${part}` });
});

test('a link\'s data parts are read: a name, SQL plain or compressed, both, or what is wrong', async () => {
  const packed = await compress('insert into t values (2);');
  // fragment -> {file, sql, error}
  const cases = [
    ['#ra=x', null, null, null],
    ['#ra=x&data=course.sql', 'course.sql', null, null],
    ['#data=create%20table%20t%20(a%20int)%3B', null, 'create table t (a int);', null],
    ['#data=..%2Fcourse.sql', null, '../course.sql', null],
    ['#data=', null, '', null],
    [`#data=course.sql&dataz=${packed}`, 'course.sql', 'insert into t values (2);', null],
    [`#dataz=${packed}&ra=x&exercise=%7B%7D`, null, 'insert into t values (2);', null],
    ['#data=%E0%A4%A', null, null, 'its part data= is not a URI component'],
    ['#data=course.sql&dataz=***', 'course.sql', null, 'its part dataz= cannot be read: it is not base64url'],
  ];
  for (const [hash, file, sql, error] of cases) {
    const got = await linkData(hash);
    assert.deepEqual([got.file, got.sql, got.error], [file, sql, error], hash);
    assert.equal(got.part, dataParts(hash), hash);
  }
  assert.equal(dataParts(`#ra=x&dataz=${packed}&lang=specified&data=a.sql`), `&data=a.sql&dataz=${packed}`);
});

test('the page writes a file by name, short SQL as it is, long SQL compressed when that is shorter', async () => {
  const short = "insert into t values (1, 'a');";
  const rows = Array.from({ length: 1000 }, (_, i) => `(${i}, 'name ${i}', ${i % 5})`).join(',\n');
  const long = `create table c (id int, name text, g int);\ninsert into c values\n${rows};`;
  assert.equal(await dataPart('', ''), '');
  assert.equal(await dataPart('course.sql', ''), '&data=course.sql');
  assert.equal(await dataPart('', short), `&data=${encodeURIComponent(short)}`);
  assert.equal(await dataPart('course.sql', short), `&data=course.sql&dataz=${await compress(short)}`);
  const part = await dataPart('', long);
  assert.equal(part, `&dataz=${await compress(long)}`);
  assert.ok(part.length * 3 <= `&data=${encodeURIComponent(long)}`.length, `${part.length}`);
  // SQL that compresses to more than it is stays as it is, even when long: text with no
  // repeats, of the 64 characters that a URI component leaves as they are and base64url writes
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  let s = 3;
  const dense = Array.from({ length: PLAIN_DATA * 3 }, () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return alphabet[(s >> 16) % 64];
  }).join('');
  assert.ok(`&dataz=${await compress(dense)}`.length > `&data=${dense}`.length);
  assert.equal(await dataPart('', dense), `&data=${dense}`);
  // with a file named, SQL goes compressed whatever its size: data= holds the name
  assert.equal(await dataPart('course.sql', dense), `&data=course.sql&dataz=${await compress(dense)}`);
  // and what it writes reads back
  for (const [file, sql] of [['course.sql', long], ['', long], ['', short], ['course.sql', ''], ['', dense]]) {
    const got = await linkData(`#ra=x${await dataPart(file, sql)}`);
    assert.deepEqual([got.file ?? '', got.sql ?? ''], [file, sql]);
  }
});
