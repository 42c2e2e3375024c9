#!/usr/bin/env python3
"""Checks the VS Code extension (editors/vscode): its JSON files parse, package.json's language,
grammar and settings agree with each other, with the client (extension.js) and with the server's
settings (lsp/server.cpp), and the grammar that the packaging writes (editors/vscode/grammar.py,
from its template and the table of operators) has the language's keywords (scanner/keywords.def),
its operators and their symbols those of the table (parser/operators.def).
   tests/vscode/check_extension.py SOURCE_DIR"""
import json
import os
import re
import runpy
import sys

root = sys.argv[1]
ext = os.path.join(root, "editors", "vscode")
writer = runpy.run_path(os.path.join(ext, "grammar.py"))
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def load(path):
    with open(os.path.join(ext, path), encoding="utf-8") as f:
        return json.load(f)


package = load("package.json")
contributes = package["contributes"]
(language,) = contributes["languages"]
check(language["id"] == "relalg", "the language id is relalg")
check(language["extensions"] == [".ra"], "the language is that of .ra files")
config = load(language["configuration"].removeprefix("./"))
check(config["comments"]["blockComment"] == ["/*", "*/"], "comments are /* */")
check(["(", ")"] in config["brackets"], "brackets are ( )")
re.compile(config["wordPattern"])

(grammar_entry,) = contributes["grammars"]
check(grammar_entry["language"] == "relalg", "the grammar is the language's")
# The grammar as the packaging writes it, at the path package.json names.
check(os.path.abspath(os.path.join(ext, grammar_entry["path"])) ==
      os.path.join(os.path.dirname(writer["TEMPLATE"]), "relalg.tmLanguage.json"),
      "package.json names the grammar that grammar.py writes")
grammar = json.loads(writer["grammar"](root))
check(grammar["scopeName"] == grammar_entry["scopeName"], "the grammar's scope name")
check(os.path.exists(os.path.join(ext, package["main"])), "the client's file exists")
check("onLanguage:relalg" in package["activationEvents"], "the client starts for the language")
check(package["engines"]["vscode"] == "^1.82.0", "the engine that vscode-languageclient 9 needs")
check("vscode-languageclient" in package["dependencies"], "the client's library")

# Every regular expression of the grammar compiles (Oniguruma's \x{...} as Python's \u....).
patterns = []


def walk(node):
    if isinstance(node, dict):
        for key, value in node.items():
            if key in ("match", "begin", "end") and isinstance(value, str):
                patterns.append(value)
            walk(value)
    elif isinstance(node, list):
        for value in node:
            walk(value)


walk(grammar)
for p in patterns:
    try:
        re.compile(re.sub(r"\\x\{([0-9A-Fa-f]{4})\}", r"\\u\1", p))
    except re.error as e:
        failures.append(f"the grammar's pattern {p!r}: {e}")

# The grammar's keywords are the language's, the extended language's too: the scanner's table
# and the operators' rows of the table of operators.
with open(os.path.join(root, "parser", "operators.def"), encoding="utf-8") as f:
    operators = re.findall(r"^RELSQL_OPERATOR\((\w+), \w+, (0x[0-9a-f]+|0), (\w+), \w+\)$",
                           f.read(), re.M)
check(len(operators) > 0, "the table of operators has rows")
with open(os.path.join(root, "scanner", "keywords.def"), encoding="utf-8") as f:
    keywords = set(re.findall(r"^RELSQL_(?:EXTENDED_)?KEYWORD\((\w+)\)$", f.read(), re.M))
keywords |= {word for word, _, _ in operators}
# The operators written between operands, with their symbols, are set operators to the editor,
# in the table's order; the others (REST, WHERE) are control words.
binary = [(word, symbol) for word, symbol, form in operators if form in ("set", "division", "join")]
highlighted = grammar["repository"]["keyword"]["patterns"]
check(highlighted[0]["match"] == "(?i)\\b(" + "|".join(w for w, _ in binary) + ")\\b",
      f"the grammar's set operators are the table's: {highlighted[0]['match']}")
check(highlighted[1]["match"] == "(?i)\\b(" + "|".join(
          w for w, _, form in operators if form not in ("set", "division", "join")) + ")\\b",
      f"the grammar's control words are the table's other operators: {highlighted[1]['match']}")
check(highlighted[3]["match"] == "[" + "".join(
          "\\x{%04X}" % int(s, 16) for _, s in binary if s != "0") + "]",
      f"the grammar's set symbols are the table's: {highlighted[3]['match']}")
in_grammar = set()
for p in patterns:
    for group in re.findall(r"\\b\(([A-Z|]+)\)\\b", p):
        in_grammar |= set(group.split("|"))
check(in_grammar == keywords, f"the grammar's keywords {sorted(in_grammar)} are {sorted(keywords)}")
comment = grammar["repository"]["comment"]
check((comment["begin"], comment["end"]) == ("/\\*", "\\*/"), "the grammar's comments")

# The settings: each one the client sends is one the server reads.
properties = contributes["configuration"]["properties"]
check(set(properties) == {"relsql.path", "relsql.extended", "relsql.target", "relsql.schema",
                          "relsql.database"}, f"the settings: {sorted(properties)}")
check(properties["relsql.target"]["enum"] == ["classic", "postgresql"], "the targets")
with open(os.path.join(ext, "extension.js"), encoding="utf-8") as f:
    client = f.read()
with open(os.path.join(root, "lsp", "server.cpp"), encoding="utf-8") as f:
    server = f.read()
for name in ("extended", "target", "schema", "database"):
    check(f"c.get('{name}'" in client, f"the client sends the setting {name}")
    check(f'"{name}"' in server, f"the server reads the setting {name}")
check("'--lsp'" in client, "the client starts relsql --lsp")
check("configurationSection: 'relsql'" in client, "the client sends changed settings")

for f in failures:
    print("check_extension:", f, file=sys.stderr)
print(f"{len(patterns)} patterns, {len(keywords)} keywords, {len(properties)} settings checked")
sys.exit(1 if failures else 0)
