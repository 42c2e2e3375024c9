#!/usr/bin/env python3
"""Writes COUNT small relsql scripts into DIR, for checking the WebAssembly module against the
native build: statements from the benchmark's generator (bench/gen.py, one seed a script),
some of them cut or changed the way a person typing would leave them (a cut-off end, an
unclosed comment, no final ";", other characters, UTF-8 text).

  gen_scripts.py DIR COUNT
"""

import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import gen  # noqa: E402

ODD = ["é", "→", "'", "\"", "\t", "\r\n", "[", "]", "((", "):", ";", "/", "*", "#", "\x00", "€"]


def script(seed):
    r = random.Random(seed)
    statements = gen.Statements(seed)
    text = "".join(statements.statement() for _ in range(r.randint(1, 25)))
    k = r.random()
    if k < 0.15:
        text = text[: r.randint(0, len(text))]  # typing stopped anywhere
    elif k < 0.25:
        text = text.rstrip().rstrip(";")  # no terminator at the end
    elif k < 0.32:
        at = r.randint(0, len(text))
        text = text[:at] + "/* unfinished " + text[at:]
    elif k < 0.5:
        for _ in range(r.randint(1, 4)):
            at = r.randint(0, len(text))
            text = text[:at] + r.choice(ODD) + text[at:]
    return text


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    for seed in range(1, count + 1):
        with open(os.path.join(out, "gen-%04d.ra" % seed), "w", encoding="utf-8", newline="") as f:
            f.write(script(seed))


if __name__ == "__main__":
    main()
