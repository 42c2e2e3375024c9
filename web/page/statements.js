// The statements of a script as the page shows them, one for every statement typed: made from
// the postgresql target's pieces (see relsql.js) and the module's analysis (the statements'
// trees and the findings). The module gives every place both as a line and column and as an
// offset into the script's JavaScript string (UTF-16 code units), which the editor uses.
// Runs in the worker (script.js) and in Node.

const STATEMENT_KINDS = new Set(['query', 'error', 'division_error']);

// list: the pieces of a postgresql translation (relsql.js pieces()); analysis: the module's
// analysis of the same text or of its beginning (null when there is none yet). Returns the
// statements in input order:
//   {kind: 'query' | 'error' | 'division_error', from, to, line, column, lines, text, sql,
//    comment, comments, notice, findings: [{severity, line, column, message, from, to, and
//    advice where the message ends with what to write instead}], tree,
//    label, send, key}
// `comment` is the error comment or the division's reason; `label` is the name of the
// exercise label before the statement (the analysis's "labels", which hold a statement that
// does not parse as well), or null; `send` says whether the statement goes to the database (a
// query with no error finding); `key` is the same for the same statement and SQL, whatever else
// changed in the script.
export function statementsOf(list, analysis, text) {
  const statements = [];
  let comments = [];
  let notice = null;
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
    const from = p.spanBegin;
    let to = p.restEnd;
    while (to > from && /\s/.test(text[to - 1])) to--;
    const statementText = text.slice(from, to);
    let lastLine = p.fromLine;
    for (let i = statementText.indexOf('\n'); i !== -1; i = statementText.indexOf('\n', i + 1)) lastLine++;
    // a syntax error's finding is the one at its offending token
    const token = p.kind === 'error' && (p.tokenBegin < p.tokenEnd || p.endOfInput)
      ? { line: p.tokenLine, column: p.tokenColumn, from: p.tokenBegin, to: p.tokenEnd } : null;
    statements.push({
      kind: p.kind,
      from,
      to,
      line: p.fromLine,
      column: p.fromColumn,
      lines: lastLine > p.fromLine ? `lines ${p.fromLine}–${lastLine}` : `line ${p.fromLine}`,
      text: statementText,
      sql: p.sql,
      comment: p.kind === 'query' ? null : p.text.trim(),
      token,
      comments,
      notice,
      findings: [],
      tree: null,
      label: null,
      send: false,
      key: `${statementText}\u0000${p.sql ?? p.text}`,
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
      const [at, end] = d.token;
      // the statement the finding is in: the last that begins at or before it
      let lo = 0, hi = statements.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (statements[mid].from <= at) lo = mid; else hi = mid - 1;
      }
      const s = statements[lo];
      if (!s) continue;
      const finding = { severity: d.severity, line: d.line, column: d.column, message: d.message,
        from: at, to: end };
      if (d.advice) finding.advice = d.advice;  // the message's tail: what to write instead
      // A syntax error is about the token that ends the statement's error piece, which the
      // piece names (the analysis may place it otherwise).
      if (s.token && d.severity === 'error' && !s.findings.some((f) => f.severity === 'error')) {
        Object.assign(finding, s.token);
      }
      s.findings.push(finding);
    }
  }
  for (const s of statements) {
    s.send = s.kind === 'query' && !s.findings.some((f) => f.severity === 'error');
  }
  return statements;
}
