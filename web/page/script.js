// A script as the page's worker keeps it while it is edited: its units (web/wasm/analysis.h),
// each with its output, its pieces and, for the statements shown, its analysis. An edit
// translates again only the units from the one it begins in up to the first unit after it whose
// text and start are the same (a unit that only moved to another line keeps its translation,
// its places moved, unless its output or analysis tells a line); the others keep theirs.
// What is shown is the same as the whole text's translation (web/test/script.test.mjs checks
// that on many generated edits). Runs in the worker and in Node.
import { appendAnalysis, piece } from './relsql.js';
import { statementsOf } from './statements.js';

const decoder = new TextDecoder();
const encoder = new TextEncoder();
const STATEMENT_KINDS = new Set(['query', 'error', 'division_error']);

// The length of the text that a and b begin with (or, with `fromEnd`, end with), up to `limit`.
export function common(a, b, limit, fromEnd = false) {
  let n = 0;
  for (let step = 4096; step >= 1; step >>= 4) {
    while (n + step <= limit && (fromEnd
      ? a.slice(a.length - n - step, a.length - n) === b.slice(b.length - n - step, b.length - n)
      : a.slice(n, n + step) === b.slice(n, n + step))) n += step;
  }
  return n;
}

// The UTF-16 length of UTF-8 bytes.
function utf16Length(bytes, from, to) {
  let n = 0;
  for (let i = from; i < to; i++) {
    const b = bytes[i];
    if ((b & 0xc0) !== 0x80) n += b >= 0xf0 ? 2 : 1;
  }
  return n;
}

// The lines of a tree's places moved by `by`.
function moved(part, by) {
  const at = (p) => [p[0] + by, p[1]];
  return {
    statements: part.statements.map((s) => ({ ...s, from: at(s.from), to: at(s.to),
      nodes: s.nodes.map((n) => ({ ...n, from: at(n.from), to: at(n.to), at: at(n.at),
        columns: n.columns.map((c) => [c[0], c[1], at(c[2])]),
        condition: n.condition.map((c) => [c[0], c[1], c[2], at(c[3]), at(c[4])]) })) })),
    labels: part.labels.map((l) => ({ ...l, from: at(l.from), to: at(l.to) })),
    diagnostics: part.diagnostics,  // a unit with a diagnostic is never moved
  };
}

export class Script {
  constructor(answer) {
    this.answer = answer;
    this.text = '';
    this.units = [];
    this.settings = null;
  }

  // The units of one answer, for text[from16, ...) (which begins at `line` and `column`).
  unitsOf(result) {
    const { units, unitFields: F, U, count, table, fields, bytes, analysis } = result;
    const list = [];
    for (let k = 0; k < count; k++) {
      const r = k * F;
      const u = {
        result,
        len16: units[r + U.utf16End] - units[r + U.utf16Begin],
        bytes: units[r + U.inputEnd] - units[r + U.inputBegin],
        output: bytes.subarray(units[r + U.outputBegin], units[r + U.outputEnd]),
        pieces: table.subarray(units[r + U.pieceBegin] * fields, units[r + U.pieceEnd] * fields),
        analysis: units[r + U.analysisBegin] === units[r + U.analysisEnd] ? null
          : analysis.subarray(units[r + U.analysisBegin], units[r + U.analysisEnd]),
        statements: units[r + U.statements],
        endLine: units[r + U.endLine],
        endColumn: units[r + U.endColumn],
        ended: units[r + U.ended] === 1,
        placed: units[r + U.placed] === 1,
        failed: units[r + U.failed] === 1,
        line: 0, column: 0, shift: 0,  // set by the caller
      };
      u.outLen16 = utf16Length(u.output, 0, u.output.length);
      list.push(u);
    }
    return list;
  }

  // Translates text[from, to), which begins at line and column; returns its units.
  translate(text, from, to, line, column, treesFor) {
    const { extended, exercise } = this.settings;
    const result = this.answer(encoder.encode(text.slice(from, to)), { schema: this.schemaBytes,
      postgresql: true, extended, exercise, line, column, treesFor });
    this.calls++;
    if (result.status === 2) this.status = 2;
    this.schemaError = result.schemaError;
    const list = this.unitsOf(result);
    let l = line, c = column;
    for (const u of list) {
      u.line = l;
      u.column = c;
      l = u.endLine;
      c = u.endColumn;
    }
    return list;
  }

  // Where each unit begins, in UTF-16 units, and how many statements come before it.
  starts() {
    const at = new Array(this.units.length + 1);
    const before = new Array(this.units.length + 1);
    at[0] = 0;
    before[0] = 0;
    this.units.forEach((u, k) => {
      at[k + 1] = at[k] + u.len16;
      before[k + 1] = before[k] + u.statements;
    });
    return { at, before };
  }

  // Takes the text as it is now; returns what changed:
  //   {splices: [{from, to, text}] of the old output (UTF-16, in order) or output: the whole
  //    output, statements: the first `limit` statements (statements.js) or null when they are
  //    as they were, count, status, schemaError}
  update(text, { schema = '', extended = false, exercise = false, limit = 300 } = {}) {
    this.calls = 0;
    this.status = 0;
    const settings = JSON.stringify([schema, extended, exercise, limit]);
    const old = this.text;
    const oldUnits = this.units;
    let splices = null;
    let cardsFrom = 0;  // the first unit whose cards may have changed
    if (settings !== this.settingsKey || oldUnits.length === 0) {
      this.settingsKey = settings;
      this.settings = { schema, extended, exercise, limit };
      this.schemaBytes = encoder.encode(schema);
      this.units = this.translate(text, 0, text.length, 1, 1, limit + 1);
    } else {
      if (text === old) return { splices: [], statements: null, ...this.totals() };
      const prefix = common(old, text, Math.min(old.length, text.length));
      const suffix = common(old, text, Math.min(old.length, text.length) - prefix, true);
      const { at, before } = this.starts();
      // the unit where the change begins (the one before, when it begins at a unit's start)
      let i = 0;
      while (i + 1 < oldUnits.length && at[i + 1] <= Math.max(prefix - 1, 0)) i++;
      if (prefix === 0) i = 0;
      // in an exercise, a comment just after a ";" on its line is no label: the unit before
      // decides whether it follows one
      if (exercise) while (i > 0 && /^[ \t\r]*$/.test(text.slice(at[i], prefix))) i--;
      // the first unit after the change whose ";" before it is unchanged
      let j = i + 1;
      while (j < oldUnits.length && at[j] - 1 < old.length - suffix) j++;
      const delta = text.length - old.length;
      const from = at[i];
      const first = oldUnits[i];
      const treesFor = Math.max(0, limit + 1 - before[i]);
      let fresh;
      if (j < oldUnits.length) {
        fresh = this.translate(text, from, at[j] + delta, first.line, first.column, treesFor);
        const last = fresh.at(-1);
        // the next unit's column tells only when something stands on its first line
        const next = at[j] + delta;
        const newline = text.indexOf('\n', next);
        const blank = /^[ \t\r]*$/.test(text.slice(next, newline === -1 ? text.length : newline));
        if (!last.ended || (last.endColumn !== oldUnits[j].column && !(blank && newline !== -1))) {
          fresh = null;
        } else if (last.endColumn !== oldUnits[j].column) {
          oldUnits[j] = { ...oldUnits[j], column: last.endColumn };
        }
      }
      if (!fresh) {
        j = oldUnits.length;
        fresh = this.translate(text, from, text.length, first.line, first.column, treesFor);
      }
      let outAt = 0;
      for (let k = 0; k < i; k++) outAt += oldUnits[k].outLen16;
      let outEnd = outAt;
      for (let k = i; k < j; k++) outEnd += oldUnits[k].outLen16;
      splices = [{ from: outAt, to: outEnd, units: fresh }];
      this.units = [...oldUnits.slice(0, i), ...fresh, ...oldUnits.slice(j)];
      cardsFrom = i;
      // the units after: moved to other lines, and again translated when they tell a line
      // (one by one, or when they are many, all from the first of them to the end at once)
      const by = j < oldUnits.length ? fresh.at(-1).endLine - oldUnits[j].line : 0;
      if (by !== 0) {
        const after = i + fresh.length;
        let telling = 0;
        for (let k = after; k < this.units.length && telling <= 8; k++) if (!this.units[k].placed) telling++;
        let outOld = outEnd;
        let pos = from;
        let statementsBefore = before[i];
        for (const u of fresh) {
          pos += u.len16;
          statementsBefore += u.statements;
        }
        for (let k = after; k < this.units.length; k++) {
          const u = this.units[k];
          if (u.placed) {
            this.units[k] = { ...u, line: u.line + by, endLine: u.endLine + by, shift: u.shift + by };
          } else if (telling > 8) {
            let oldEnd = outOld;
            for (let m = k; m < this.units.length; m++) oldEnd += this.units[m].outLen16;
            const rest = this.translate(text, pos, text.length, u.line + by, u.column,
              Math.max(0, limit + 1 - statementsBefore));
            this.units.splice(k, this.units.length - k, ...rest);
            splices.push({ from: outOld, to: oldEnd, units: rest });
            break;
          } else {
            const again = this.translate(text, pos, pos + u.len16, u.line + by, u.column,
              statementsBefore <= limit ? Infinity : 0);
            this.units.splice(k, 1, ...again);
            splices.push({ from: outOld, to: outOld + u.outLen16, units: again });
            k += again.length - 1;
          }
          pos += u.len16;
          outOld += u.outLen16;
          statementsBefore += u.statements;
        }
      }
    }
    this.text = text;
    // the units shown need their analyses, and the one after them, whose findings before its
    // first statement shown are the last card's
    let shownBefore = 0;
    let pos = 0;
    for (let k = 0; k < this.units.length && shownBefore <= limit; k++) {
      const u = this.units[k];
      if (!u.analysis) {
        const again = this.translate(text, pos, pos + u.len16, u.line, u.column, Infinity);
        this.units.splice(k, 1, ...again);
        cardsFrom = Math.min(cardsFrom, k);
      }
      shownBefore += this.units[k].statements;
      pos += u.len16;
    }
    const totals = this.totals();
    const { before } = this.starts();
    const statements = splices === null || before[cardsFrom] <= limit || cardsFrom === 0
      ? this.shown(text, limit) : null;
    if (splices === null) {
      return { output: this.output(), statements, ...totals };
    }
    return {
      splices: splices.map((s) => ({ from: s.from, to: s.to,
        text: s.units.map((u) => decoder.decode(u.output)).join('') })),
      statements,
      ...totals,
    };
  }

  totals() {
    let count = 0, status = 0;
    for (const u of this.units) {
      count += u.statements;
      if (u.failed) status = 1;
    }
    if (this.status === 2) status = 2;
    return { count, status, schemaError: this.schemaError ?? '' };
  }

  output() {
    return this.units.map((u) => decoder.decode(u.output)).join('');
  }

  // The statements the page shows: of the first `limit`, with their analyses, as statementsOf()
  // makes them from the pieces and the analysis of the text up to the next statement.
  shown(text, limit) {
    const list = [];
    const analysis = { statements: [], labels: [], diagnostics: [] };
    let base16 = 0, count = 0, cut = Infinity;
    for (const u of this.units) {
      if (cut !== Infinity) break;
      const r = u.result;
      const n = u.pieces.length / r.fields;
      const view = { ...r, table: u.pieces, bytes: u.output };
      for (let p = 0; p < n; p++) {
        const o = piece(view, p);
        if (STATEMENT_KINDS.has(o.kind) && count++ === limit) {
          cut = base16 + o.spanBegin;
          break;
        }
        for (const k of ['spanBegin', 'spanEnd', 'restEnd', 'tokenBegin', 'tokenEnd']) o[k] = (o[k] + base16) >>> 0;
        o.fromLine += u.shift;
        o.toLine += u.shift;
        o.tokenLine += u.shift;
        list.push(o);
      }
      if (u.analysis) {
        if (!u.parsed) u.parsed = JSON.parse(decoder.decode(u.analysis));
        const part = u.shift ? moved(u.parsed, u.shift) : u.parsed;
        appendAnalysis(analysis, part, base16);
      }
      base16 += u.len16;
    }
    analysis.diagnostics = analysis.diagnostics.filter((d) => d.token[0] < cut);
    return statementsOf(list, analysis, text);
  }
}
