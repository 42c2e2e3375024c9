#!/usr/bin/env python3
"""Checks the VS Code extension (editors/vscode): its JSON files parse, package.json's language,
grammar and settings agree with each other, with the client (extension.js) and with the server's
settings (lsp/server.cpp), and the grammar's keywords are the language's (scanner/keywords.def).
   tests/vscode/check_extension.py SOURCE_DIR"""
import json
import os
import re
import sys

root = sys.argv[1]
ext = os.path.join(root, "editors", "vscode")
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
grammar = load(grammar_entry["path"].removeprefix("./"))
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

# The grammar's keywords are the language's, the extended language's too.
with open(os.path.join(root, "scanner", "keywords.def"), encoding="utf-8") as f:
    keywords = set(re.findall(r"^RELSQL_(?:EXTENDED_)?KEYWORD\((\w+)\)$", f.read(), re.M))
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
