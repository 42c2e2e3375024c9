// The script editor: CodeMirror's core (state, view, commands) with line numbers, undo, and
// the findings (syntax errors and what the checks found) marked at their tokens: underlined,
// with a mark in the gutter and the message on hover, errors and warnings told apart.
import { EditorState, RangeSet, StateEffect, StateField } from '@codemirror/state';
import {
  Decoration, EditorView, GutterMarker, drawSelection, gutter, highlightActiveLineGutter, keymap,
  lineNumbers,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';

const setMarks = StateEffect.define();

class FindingMarker extends GutterMarker {
  constructor(severity, message) {
    super();
    this.severity = severity;
    this.message = message;
  }

  eq(other) {
    return other.severity === this.severity && other.message === this.message;
  }

  toDOM() {
    const mark = document.createElement('span');
    mark.className = `cm-relsql-gutter-${this.severity}`;
    mark.textContent = this.severity === 'error' ? '●' : '▲';
    mark.title = this.message;
    return mark;
  }
}

// The findings marked, {from, to, severity, message} each, replaced as a whole by setMarks:
// the underlines and the gutter's marks, one a line (the first error of the line, else its
// first warning).
const marks = StateField.define({
  create: () => ({ underlines: Decoration.none, gutter: RangeSet.empty }),
  update(value, tr) {
    value = { underlines: value.underlines.map(tr.changes), gutter: value.gutter.map(tr.changes) };
    for (const e of tr.effects) {
      if (!e.is(setMarks)) continue;
      const doc = tr.state.doc;
      const findings = e.value.filter((f) => f.from <= doc.length);
      const underlines = findings.filter((f) => f.to > f.from && f.to <= doc.length).map((f) =>
        Decoration.mark({ class: `cm-relsql-${f.severity}`, attributes: { title: f.message } })
          .range(f.from, f.to));
      const lines = new Map();
      for (const f of findings) {
        const line = doc.lineAt(f.from).from;
        const before = lines.get(line);
        if (!before || (before.severity !== 'error' && f.severity === 'error')) lines.set(line, f);
      }
      value = {
        underlines: Decoration.set(underlines, true),
        gutter: RangeSet.of([...lines].map(([line, f]) =>
          new FindingMarker(f.severity, f.message).range(line)), true),
      };
    }
    return value;
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.underlines),
});

const findingsGutter = gutter({
  class: 'cm-relsql-findings',
  markers: (view) => view.state.field(marks).gutter,
});

// The nonce that the page's policy allows the editor's own <style> element to carry.
const styleNonce = document.querySelector('meta[name="style-nonce"]')?.content ?? '';

// parent: the element to fill; onChange() after every change of the text; onRun() on Ctrl+Enter.
export function createEditor(parent, { onChange, onRun, label }) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      extensions: [
        lineNumbers(),
        highlightActiveLineGutter(),
        drawSelection(),
        history(),
        marks,
        findingsGutter,
        EditorView.cspNonce.of(styleNonce),
        keymap.of([{ key: 'Mod-Enter', run: () => { onRun(); return true; } },
          ...defaultKeymap, ...historyKeymap]),
        EditorView.updateListener.of((update) => { if (update.docChanged) onChange(); }),
        EditorView.contentAttributes.of({ 'aria-label': label, spellcheck: 'false',
          autocorrect: 'off', autocapitalize: 'off' }),
      ],
    }),
  });
  return {
    view,
    get value() {
      return view.state.doc.toString();
    },
    set value(text) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
    },
    select(from, to) {
      view.dispatch({ selection: { anchor: from, head: to }, scrollIntoView: true });
      view.focus();
    },
    // findings: [{from, to, severity: 'error' | 'warning', message}]
    mark(findings) {
      view.dispatch({ effects: setMarks.of(findings) });
    },
    focus() {
      view.focus();
    },
  };
}
