#!/usr/bin/env python3
"""Tells whether a changed grammar parses the tokens of the old one exactly as the old one does.

  scripts/compare-grammars.py OLD.y NEW.y

Bison writes both automata (--report=all). Every state of the old automaton must have a state
of the new one with the same kernel items, and there the same action on each of the old
grammar's tokens (a shift to the state with the same kernel, a reduction by the same rule, an
error), the same default action (a state that reduces without reading a lookahead still does,
so no action runs earlier or later), and the same gotos on the old grammar's nonterminals.
New tokens and the states they lead to are free. Exits with 1 and lists the differences, if
there are any. (git show BASE:parser/grammar.y > old.y gives the old grammar.)
"""

import os
import re
import subprocess
import sys
import tempfile


def report(grammar, work):
    out = os.path.join(work, os.path.basename(grammar) + ".cpp")
    subprocess.run(["bison", "-Wnone", "--report=all", "-o", out, grammar], check=True)
    with open(os.path.splitext(out)[0] + ".output") as f:
        return f.read()


def parse(text):
    rules = {}
    lhs = None
    grammar = ("\n" + text).split("\nGrammar\n", 1)[1].split("\nTerminals,", 1)[0]
    for line in grammar.splitlines():
        m = re.match(r"\s*(\d+) (\S+): ?(.*)$", line)
        if m:
            lhs = m.group(2)
            rules[int(m.group(1))] = lhs + ": " + m.group(3).strip()
            continue
        m = re.match(r"\s*(\d+)\s+\| ?(.*)$", line)
        if m:
            rules[int(m.group(1))] = lhs + ": " + m.group(2).strip()
    terminals = text.split("\nTerminals, with rules where they appear\n")[1]
    terminals = terminals.split("\nNonterminals")[0]
    tokens = re.findall(r"^    (\S+)(?: \(\d+\))? \d", terminals, re.M)
    nonterminals = text.split("\nNonterminals, with rules where they appear\n")[1]
    nonterminals = re.findall(r"^    (\S+) \(\d+\)$", nonterminals.split("\nState 0")[0], re.M)
    states = {}
    parts = re.split(r"\nState (\d+)\n", text)
    for i in range(1, len(parts), 2):
        number, body = int(parts[i]), parts[i + 1]
        items, actions, gotos, default = [], {}, {}, None
        for line in body.splitlines():
            m = re.match(r"\s+\d+ (\S+): (.*?)(\s+\[.*\])?$", line)
            if m:
                lhs = m.group(1)
                items.append(lhs + ": " + m.group(2).strip())
                continue
            m = re.match(r"\s+\d+\s+\| (.*?)(\s+\[.*\])?$", line)
            if m:
                items.append(lhs + ": " + m.group(1).strip())
                continue
            m = re.match(r"\s+(\S+)\s+shift, and go to state (\d+)", line)
            if m:
                actions[m.group(1)] = ("shift", int(m.group(2)))
                continue
            m = re.match(r"\s+(\S+)\s+reduce using rule (\d+)", line)
            if m:
                action = ("reduce", rules[int(m.group(2))])
                if m.group(1) == "$default":
                    default = action
                else:
                    actions.setdefault(m.group(1), action)
                continue
            m = re.match(r"\s+(\S+)\s+accept", line)
            if m:
                if m.group(1) == "$default":
                    default = ("accept",)
                else:
                    actions[m.group(1)] = ("accept",)
                continue
            m = re.match(r"\s+(\S+)\s+error", line)
            if m:
                actions[m.group(1)] = ("error",)
                continue
            m = re.match(r"\s+(\S+)\s+go to state (\d+)", line)
            if m:
                gotos[m.group(1)] = int(m.group(2))
        kernel = frozenset(it for it in items if number == 0 or not re.search(r": •", it))
        states[number] = dict(kernel=kernel, actions=actions, gotos=gotos, default=default)
    return tokens, nonterminals, states


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "old"))
        os.makedirs(os.path.join(work, "new"))
        tokens, nonterminals, old = parse(report(argv[1], os.path.join(work, "old")))
        _, _, new = parse(report(argv[2], os.path.join(work, "new")))
    by_kernel = {s["kernel"]: n for n, s in new.items()}

    def action(state, token, states):
        a = state["actions"].get(token, state["default"] or ("error",))
        return ("shift", states[a[1]]["kernel"]) if a[0] == "shift" else a

    differences = []
    for n, s in old.items():
        m = by_kernel.get(s["kernel"])
        if m is None:
            differences.append("old state %d has no state with its kernel" % n)
            continue
        t = new[m]
        for token in tokens:
            if action(s, token, old) != action(t, token, new):
                differences.append("state %d (new %d), token %s: %s, now %s" % (
                    n, m, token, action(s, token, old)[:1], action(t, token, new)[:1]))
        if s["default"] != t["default"]:
            differences.append("state %d (new %d): default %s, now %s" % (
                n, m, s["default"], t["default"]))
        for symbol in nonterminals:
            a, b = s["gotos"].get(symbol), t["gotos"].get(symbol)
            if (a is None) != (b is None) or (
                    a is not None and old[a]["kernel"] != new[b]["kernel"]):
                differences.append("state %d (new %d): goto on %s" % (n, m, symbol))
    for d in differences:
        print(d)
    print("%d states of the old automaton, %d of the new; %d tokens and %d nonterminals "
          "compared: %d differences" % (len(old), len(new), len(tokens), len(nonterminals),
                                        len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
