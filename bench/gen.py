#!/usr/bin/env python3
"""Generates relsql input scripts for benchmarking.

  gen.py mixed MEGABYTES [SEED]   a script like user input: every construct of the language,
                                   comments and a few syntax errors, about MEGABYTES MB
  gen.py xmixed MEGABYTES [SEED]  the same in the extended language (relsql -x): conditions
                                   with OR, NOT and brackets, quoted values with spaces, signed
                                   numbers, names with "_" and beyond ASCII, keywords in any
                                   case, the set symbols
  gen.py chain KIND N              one statement with N operands; KIND is one of
                                   union, join, and, times-proj, times, setops, attrs, groups,
                                   brackets (see CHAINS)

The script goes to standard output; the number of statements (terminating ";") to standard
error as "statements: N".
"""

import random
import sys

RELATIONS = ["R", "S", "T", "SP", "P", "SPJ", "Emp", "Dept", "Orders", "Parts", "Suppliers",
             "Lineitem", "Customer", "Nation", "Region", "J"]
COLUMNS = ["a", "b", "c", "k", "S#", "P#", "J#", "QTY", "name", "city", "dno", "eno", "salary",
           "price", "status", "weight", "color", "orderkey", "custkey", "date"]
VALUES = ["1", "100", "12.5", "'London'", "'Paris'", "'red'", "0", "2024", "'Smith'", "x", "3"]
OPS = ["=", "<>", "<", "<=", ">", ">="]
WORDS = ["suppliers", "in", "London", "parts", "of", "weight", "over", "100", "TODO", "check",
         "the", "join", "order", "report", "monthly", "totals", "v2", "-", "fixed", "query"]


XRELATIONS = ["stock_items", "course_students", "Größe", "_tmp", "order_lines"]
XCOLUMNS = ["student_id", "last_name", "größe", "_rank", "unit_weight", "qty_change"]
XVALUES = ["'Big screw'", "'O''Brien'", "'São Paulo'", "'2020-01-01'", "''", "-1", "+300",
           "-2.5", "' x '"]
XSYMBOLS = {"UNION": "∪", "INTERSECT": "∩", "MINUS": "−", "TIMES": "×", "DIVIDEBY": "÷",
            "JOIN": "⋈"}


class Statements:
    """Random statements of every construct, written as a user would write them; with
    `extended`, in the extended language."""

    def __init__(self, seed, extended=False):
        self.r = random.Random(seed)
        self.x = extended

    def kw(self, word):
        """A keyword as written: in the extended language, now and then capitalised or as its
        symbol."""
        if not self.x or self.r.random() < 0.7:
            return word
        if word in XSYMBOLS and self.r.random() < 0.5:
            return XSYMBOLS[word]
        return word.capitalize()

    def rel(self):
        name = self.r.choice(XRELATIONS if self.x and self.r.random() < 0.2 else RELATIONS)
        if self.r.random() < 0.15:
            return name + " " + name[0].lower() + str(self.r.randint(1, 3))
        return name

    def col(self, qualified=0.2):
        c = self.r.choice(XCOLUMNS if self.x and self.r.random() < 0.2 else COLUMNS)
        if self.r.random() < qualified:
            return self.r.choice(RELATIONS) + "." + c
        return c

    def comparison(self):
        if self.x:
            values = XVALUES if self.r.random() < 0.4 else VALUES
            rhs = self.r.choice(values) if self.r.random() < 0.7 else self.col(0.6)
            op = self.r.choice(OPS + ["!="])
            if self.r.random() < 0.15:
                return rhs + op + self.col(0.4)
            return self.col(0.4) + op + rhs
        rhs = self.r.choice(VALUES) if self.r.random() < 0.7 else self.col(0.6)
        return self.col(0.4) + self.r.choice(OPS) + rhs

    def condition(self, depth=0):
        if not self.x:
            return " AND ".join(self.comparison()
                                for _ in range(self.r.choice([1, 1, 2, 2, 3, 4])))
        parts = []
        for i in range(self.r.choice([1, 1, 2, 2, 3, 4])):
            if i:
                parts.append(self.kw("OR") if self.r.random() < 0.4 else self.kw("AND"))
            part = self.comparison()
            if depth < 2 and self.r.random() < 0.15:
                part = "(" + self.condition(depth + 1) + ")"
            if self.r.random() < 0.15:
                part = self.kw("NOT") + " " + part
            parts.append(part)
        return " ".join(parts)

    def attrs(self, n=None):
        n = n or self.r.choice([1, 2, 2, 3, 3, 4, 5, 7])
        items = []
        for _ in range(n):
            item = self.col()
            if self.r.random() < 0.15:
                item += " " + self.r.choice(["x", "y", "total", "nm", "c2"])
            items.append(item)
        return "(" + ", ".join(items) + "): "

    def restriction(self, depth=0):
        inner = self.rel() if depth > 1 or self.r.random() < 0.7 else self.restriction(depth + 1)
        return self.kw("REST") + "(" + inner + ") " + self.kw("WHERE") + " " + self.condition()

    def join(self):
        items = [self.rel() for _ in range(self.r.choice([2, 2, 2, 3, 4]))]
        return (" " + self.kw("JOIN") + " ").join(items) + " WHERE " + self.condition()

    def projection(self):
        k = self.r.random()
        if k < 0.4:
            return self.attrs() + self.r.choice(RELATIONS)
        if k < 0.6:
            return self.attrs() + self.restriction()
        if k < 0.8:
            return self.attrs() + self.join()
        return self.attrs() + "(" + self.operand() + ")"

    def operand(self):
        k = self.r.random()
        if k < 0.35:
            return self.rel()
        if k < 0.55:
            return self.restriction()
        if k < 0.8:
            return self.projection()
        if k < 0.9:
            return self.join()
        return "(" + self.rel() + " " + self.kw("UNION") + " " + self.rel() + ")"

    def set_operation(self):
        ops = [self.kw(self.r.choice(["UNION", "INTERSECT", "MINUS", "union"]))
               for _ in range(self.r.choice([1, 1, 2, 3]))]
        parts = [self.operand()]
        for op in ops:
            parts += [op, self.operand()]
        return " ".join(parts)

    def product(self):
        if self.r.random() < 0.6:  # merged: projections of named relations
            n = self.r.choice([2, 2, 3, 4])
            return (" " + self.kw("TIMES") + " ").join(
                self.attrs(self.r.choice([1, 2, 3])) + self.r.choice(RELATIONS) for _ in range(n))
        return (" " + self.kw("TIMES") + " ").join(
            self.operand() for _ in range(self.r.choice([2, 2, 3])))

    def division(self):
        shared = self.col(0)
        quotient = [c for c in self.r.sample(COLUMNS, 3) if c != shared][:self.r.choice([1, 2])]
        dividend = "(" + ", ".join(quotient + [shared]) + "): " + self.r.choice(RELATIONS)
        if self.r.random() < 0.3:
            dividend = "(" + ", ".join(quotient + [shared]) + "): REST(" + self.r.choice(RELATIONS) \
                + ") WHERE " + self.comparison()
        return dividend + " " + self.kw("DIVIDEBY") + " (" + shared + "): " + \
            self.r.choice(RELATIONS)

    def error(self):
        return self.r.choice([
            self.rel() + " " + self.rel() + " " + self.rel(),     # a third name
            self.rel() + " JOIN " + self.rel(),                   # join without WHERE
            "UNION " + self.rel(),
            self.rel() + " UNION",
            self.attrs() + self.rel() + " x",
            "REST(" + self.rel() + ") WHERE",
            self.rel() + " DIVIDEBY " + self.rel() + " DIVIDEBY " + self.rel(),
            "(" + self.rel() + " UNION " + self.rel(),
            self.rel() + " WHERE a=1 _b",
        ])

    def comment(self):
        words = " ".join(self.r.choice(WORDS) for _ in range(self.r.randint(2, 12)))
        if self.r.random() < 0.2:
            words += "\n   " + " ".join(self.r.choice(WORDS) for _ in range(self.r.randint(2, 8)))
        return "/* " + words + " */"

    def statement(self):
        k = self.r.random()
        if k < 0.14:
            s = self.rel()
        elif k < 0.28:
            s = self.restriction()
        elif k < 0.46:
            s = self.projection()
        elif k < 0.56:
            s = self.join()
        elif k < 0.72:
            s = self.set_operation()
        elif k < 0.84:
            s = self.product()
        elif k < 0.92:
            s = self.division()
        elif k < 0.94:
            s = "(" + self.set_operation() + ") TIMES " + self.rel()
        else:
            s = self.error()
        if self.r.random() < 0.3:
            s = s.lower() if self.r.random() < 0.2 else s
        if len(s) > 70 and self.r.random() < 0.5:  # long statements over several lines
            words = s.split(" ")
            cut = len(words) // 2
            # (a quoted value holds no line break: the line ends where no quote is open)
            while self.x and cut < len(words) and " ".join(words[:cut]).count("'") % 2:
                cut += 1
            s = " ".join(words[:cut]) + "\n    " + " ".join(words[cut:])
        text = s + ";\n"
        if self.r.random() < 0.12:
            text = self.comment() + "\n" + text
        elif self.r.random() < 0.03:
            text = s + " " + self.comment() + ";\n"
        return text


def mixed(megabytes, seed=1, extended=False):
    """Yields chunks of a mixed script of about `megabytes` MB and, last, the statement count.

    A pool of distinct statements is drawn once and then written in a fresh random order for
    every megabyte, which keeps generation fast for scripts of hundreds of megabytes."""
    gen = Statements(seed, extended)
    pool = [gen.statement() for _ in range(12000)]
    statements_in_pool = sum(p.count(";\n") for p in pool)
    order = random.Random(seed + 1)
    target = int(megabytes * 1000000)
    written = statements = 0
    while written < target:
        order.shuffle(pool)
        chunk = "".join(pool)
        if written + len(chunk) > target:
            cut = chunk.rfind(";\n", 0, target - written) + 2
            chunk = chunk[:cut] if cut > 1 else ""
            statements += chunk.count(";\n")
            yield chunk
            break
        else:
            statements += statements_in_pool
        yield chunk
        written += len(chunk)
    yield statements


CHAINS = {
    # name: (description, operand(i), separator, head, tail)
    "union": ("UNION chain R1 UNION R2 ...", lambda i: "R%d" % i, " UNION ", "", ";\n"),
    "join": ("JOIN chain R1 JOIN R2 ... WHERE", lambda i: "R%d" % i, " JOIN ", "",
             " WHERE R0.k=R1.k;\n"),
    "and": ("condition c1 AND c2 ...", lambda i: "a%d=%d" % (i, i), " AND ", "REST(R) WHERE ",
            ";\n"),
    "times-proj": ("merged TIMES (a1): R1 TIMES ...", lambda i: "(a%d): R%d" % (i, i), " TIMES ",
                   "", ";\n"),
    "times": ("generic TIMES R1 TIMES R2 ...", lambda i: "R%d" % i, " TIMES ", "", ";\n"),
    "setops": ("UNION/INTERSECT/MINUS mix", lambda i: "R%d" % i, None, "", ";\n"),
    "attrs": ("attribute list (a1, ...): R DIVIDEBY", lambda i: "a%d" % i, ", ", "(",
              "): R DIVIDEBY (a0): S;\n"),
    "groups": ("group renamed (R) g1 g2 ...", lambda i: "g%d" % i, " ", "(R) ", ";\n"),
    "brackets": ("nested brackets (stack overflow)", None, None, "", ";\n"),
}


def chain(kind, n):
    """One statement with n operands, as text."""
    _, operand, sep, head, tail = CHAINS[kind]
    if kind == "brackets":
        return "(" * n + "R" + ")" * n + tail
    if kind == "setops":
        ops = [" UNION ", " INTERSECT ", " MINUS "]
        parts = [head]
        for i in range(n):
            if i:
                parts.append(ops[i % 3])
            parts.append("R%d" % i)
        parts.append(tail)
        return "".join(parts)
    return head + sep.join(operand(i) for i in range(n)) + tail


def main(argv):
    out = sys.stdout
    if len(argv) >= 3 and argv[1] in ("mixed", "xmixed"):
        seed = int(argv[3]) if len(argv) > 3 else 1
        count = 0
        for chunk in mixed(float(argv[2]), seed, argv[1] == "xmixed"):
            if isinstance(chunk, int):
                count = chunk
            else:
                out.write(chunk)
        print("statements: %d" % count, file=sys.stderr)
        return 0
    if len(argv) == 4 and argv[1] == "chain" and argv[2] in CHAINS:
        out.write(chain(argv[2], int(argv[3])))
        print("statements: 1", file=sys.stderr)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
