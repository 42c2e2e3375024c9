// The script editor: CodeMirror's core (state, view, commands) with line numbers, undo, and
// marks on the tokens that syntax errors name.
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import {
  Decoration, EditorView, drawSelection, highlightActiveLineGutter, keymap,
  lineNumbers,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';

const setMarks = StateEffect.define();
const errorMark = Decoration.mark({ class: 'cm-relsql-error' });

// Ranges [from, to) of the document to mark as errors, replaced as a whole by setMarks.
const marks = StateField.define({
  create: () => Decoration.none,
  update(value, tr) {
    value = value.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setMarks)) {
        value = Decoration.set(e.value.filter(([from, to]) => to > from)
          .map(([from, to]) => errorMark.range(from, to)), true);
      }
    }
    return value;
  },
  provide: (field) => EditorView.decorations.from(field),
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
    mark(ranges) {
      view.dispatch({ effects: setMarks.of(ranges) });
    },
    focus() {
      view.focus();
    },
  };
}
