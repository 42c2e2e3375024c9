// The statements of a script as the page shows them, one for every statement typed: made from
// the postgresql target's pieces (see relsql.js) and the module's analysis (the statements'
// trees and the findings), with places as offsets into the script's JavaScript string
// (UTF-16 code units), which the editor and the page use. Runs in the page and in Node.

// String offsets of (line, column) positions of a text, columns counted in characters (code
// points), as the module counts them.
export class TextPositions {
  constructor(text) {
    this.text = text;
    this.starts = [0];
    for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) this.starts.push(i + 1);
  }

  offset({ line, column }) {
    let at = this.starts[line - 1] ?? this.text.length;
    for (let c = 1; c < column && at < this.text.length; c++) {
      at += this.text.codePointAt(at) > 0xffff ? 2 : 1;
    }
    return at;
  }

  // The line and column of a string offset.
  place(offset) {
    let lo = 0, hi = this.starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= offset) lo = mid; else hi = mid - 1;
    }
    return { line: lo + 1, column: [...this.text.slice(this.starts[lo], offset)].length + 1 };
  }
}

// A statement block of the output is "\n", the statement's SQL and ";\n\n".
function sqlOfBlock(text) {
  return text.slice(1, -3);
}

// Where a statement that failed at `from` ends: just after its ";" (outside quotes and
// comments), or at `limit`, where the next statement begins.
function endOfStatement(text, from, limit) {
  for (let i = from; i < limit; i++) {
    const c = text[i];
    if (c === ';') return i + 1;
    if (c === "'") {
      const close = text.indexOf("'", i + 1);
      if (close === -1 || close >= limit) return limit;
      i = close;
    } else if (c === '/' && text[i + 1] === '*') {
      const close = text.indexOf('*/', i + 2);
      if (close === -1 || close >= limit) return limit;
      i = close + 1;
    }
  }
  return limit;
}

// The token a finding at `at` is about: a quoted value, a name or word, an operator, or one
// character.
function tokenEnd(text, at) {
  if (at >= text.length) return at;
  if (text[at] === "'") {
    const close = text.indexOf("'", at + 1);
    return close === -1 ? text.length : close + 1;
  }
  const m = /^(?:[\p{L}\p{N}_#$.]+|[<>=!]+)/u.exec(text.slice(at, at + 200));
  return at + (m ? m[0].length : text.codePointAt(at) > 0xffff ? 2 : 1);
}

const STATEMENT_KINDS = new Set(['query', 'error', 'division_error']);

// list: the pieces of a postgresql translation (relsql.js pieces()); analysis: the module's
// analysis of the same text or of its beginning (null when there is none yet). Returns the
// statements in input order:
//   {kind: 'query' | 'error' | 'division_error', from, to, line, column, lines, text, sql,
//    comment, comments, notice, findings: [{severity, line, column, message, from, to}], tree,
//    label, send, key}
// `comment` is the error comment or the division's reason; `label` is the name of the
// exercise label before the statement (the analysis's "labels", which hold a statement that
// does not parse as well), or null; `send` says whether the statement goes to the database (a
// query with no error finding); `key` is the same for the same statement and SQL, whatever else
// changed in the script.
export function statementsOf(list, analysis, text) {
  const positions = new TextPositions(text);
  const statements = [];
  let comments = [];
  let notice = null;
  const starts = [];
  for (const p of list) {
    if (STATEMENT_KINDS.has(p.kind)) starts.push(positions.offset(p.from));
  }
  for (const p of list) {
    if (p.kind === 'comment') {
      comments.push(p.text.trim());
      continue;
    }
    if (p.kind === 'notice') {
      notice = p.text.trim();
      continue;
    }
    if (!STATEMENT_KINDS.has(p.kind)) continue;
    const index = statements.length;
    const from = starts[index];
    const limit = starts[index + 1] ?? text.length;
    let to = positions.offset(p.to);
    // an error piece that ends with the statement's ";" (the error at it) is the whole of it
    if (p.kind === 'error' && text[to - 1] !== ';') to = endOfStatement(text, to, limit);
    while (to > from && /\s/.test(text[to - 1])) to--;
    const statementText = text.slice(from, to);
    let lastLine = p.from.line;
    for (let i = statementText.indexOf('\n'); i !== -1; i = statementText.indexOf('\n', i + 1)) lastLine++;
    const sql = p.kind === 'query' ? sqlOfBlock(p.text) : null;
    statements.push({
      kind: p.kind,
      from,
      to,
      line: p.from.line,
      column: p.from.column,
      lines: lastLine > p.from.line ? `lines ${p.from.line}–${lastLine}` : `line ${p.from.line}`,
      text: statementText,
      sql,
      comment: p.kind === 'query' ? null : p.text.trim(),
      errorTo: p.kind === 'error' ? positions.offset(p.to) : null,
      comments,
      notice,
      findings: [],
      tree: null,
      label: null,
      send: false,
      key: `${statementText}\u0000${sql ?? p.text}`,
    });
    comments = [];
    notice = null;
  }

  if (analysis) {
    const byPlace = new Map(statements.map((s) => [`${s.line}:${s.column}`, s]));
    for (const tree of analysis.statements) {
      const s = byPlace.get(`${tree.from[0]}:${tree.from[1]}`);
      if (s) s.tree = tree;
    }
    for (const l of analysis.labels ?? []) {
      const s = byPlace.get(`${l.from[0]}:${l.from[1]}`);
      if (s) s.label = l.label;
    }
    for (const d of analysis.diagnostics) {
      const at = positions.offset(d);
      // the statement the finding is in: the last that begins at or before it
      let lo = 0, hi = statements.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (statements[mid].from <= at) lo = mid; else hi = mid - 1;
      }
      const s = statements[lo];
      if (!s) continue;
      let finding = { severity: d.severity, line: d.line, column: d.column, message: d.message,
        from: at, to: Math.min(tokenEnd(text, at), text.length) };
      // A syntax error is about the token that ends the statement's error piece. With a schema
      // the analysis may place it past the token's start (at its end): the piece's end and the
      // token that the message names place it.
      const token = /^syntax error at '(.*)'$/s.exec(d.message)?.[1];
      if (s.errorTo !== null && token !== undefined &&
          text.slice(s.errorTo - token.length, s.errorTo) === token) {
        const from = s.errorTo - token.length;
        finding = { ...finding, ...positions.place(from), from, to: s.errorTo };
      }
      s.findings.push(finding);
    }
  }
  for (const s of statements) {
    s.send = s.kind === 'query' && !s.findings.some((f) => f.severity === 'error');
  }
  return statements;
}
