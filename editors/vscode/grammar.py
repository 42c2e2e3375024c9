#!/usr/bin/env python3
"""Writes the extension's TextMate grammar, syntaxes/relalg.tmLanguage.json, from its template
syntaxes/relalg.tmLanguage.in.json and the table of operators (parser/operators.def): the
operators written between two operands (the set, division and join forms) with their symbols
are set operators to the editor, in the table's order; the others (REST, WHERE) control words.
The packaging runs it (package.json's vscode:prepublish); tests/vscode/check_extension.py
checks what it writes.
   editors/vscode/grammar.py [SOURCE_DIR [OUT]]"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE = os.path.join(HERE, "syntaxes", "relalg.tmLanguage.in.json")
PLACES = ("@BINARY_OPERATORS@", "@OTHER_OPERATORS@", "@OPERATOR_SYMBOLS@")


def operators(root):
    """The table's rows: (keyword, symbol's code point or 0, form)."""
    with open(os.path.join(root, "parser", "operators.def"), encoding="utf-8") as f:
        rows = re.findall(r"^RELSQL_OPERATOR\((\w+), \w+, (0x[0-9a-f]+|0), (\w+), \w+\)$",
                          f.read(), re.M)
    return [(word, int(symbol, 16), form) for word, symbol, form in rows]


def grammar(root):
    """The grammar's text."""
    rows = operators(root)
    binary = [(word, symbol) for word, symbol, form in rows if form in ("set", "division", "join")]
    with open(TEMPLATE, encoding="utf-8") as f:
        text = f.read()
    filled = {
        "@BINARY_OPERATORS@": "|".join(word for word, _ in binary),
        "@OTHER_OPERATORS@": "|".join(
            word for word, _, form in rows if form not in ("set", "division", "join")),
        # Oniguruma's \x{...}, its backslash written twice in JSON
        "@OPERATOR_SYMBOLS@": "".join("\\\\x{%04X}" % s for _, s in binary if s != 0),
    }
    for place, value in filled.items():
        if text.count(place) != 1:
            raise SystemExit(f"grammar.py: {place} is not once in {TEMPLATE}")
        text = text.replace(place, value)
    return text


if __name__ == "__main__":
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "syntaxes",
                                                             "relalg.tmLanguage.json")
    text = grammar(root)
    if not os.path.exists(out) or open(out, encoding="utf-8").read() != text:
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)
