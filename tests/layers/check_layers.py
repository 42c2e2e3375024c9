#!/usr/bin/env python3
"""check_layers.py ROOT: every #include of the sources goes down the map of the source in
doc/contributing.md. The map's table names each folder and the folders it uses; a folder may
include its own headers, those of the folders it uses and of theirs, and nothing else of the
project ("all of the above" allows every folder above it in the table). The scanner may take the
grammar's token numbers (parser/grammar.hpp) and the table of operators
(parser/operators.h, operators.def) and nothing more of parser/."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
guide = (root / "doc" / "contributing.md").read_text(encoding="utf-8")
section = guide.split("## A map of the source", 1)[1].split("\n## ", 1)[0]

order, uses = [], {}
for line in section.splitlines():
    m = re.match(r"\| `([a-z]+)/` \|.*\|\s*(.*?)\s*\|$", line)
    if not m:
        continue
    folder, used = m.group(1), m.group(2)
    order.append(folder)
    if "all of the above" in used:
        uses[folder] = set(order[:-1])
    else:
        uses[folder] = set(re.findall(r"`([a-z]+)/`", used))

def below(folder, seen=None):
    seen = set() if seen is None else seen
    for f in uses.get(folder, ()):
        if f not in seen:
            seen.add(f)
            below(f, seen)
    return seen

problems = []
# The libraries; tests, tools and documents may include what they test.
folders = [f for f in order
           if (root / f).is_dir() and f not in ("tests", "editors", "examples", "doc", "scripts",
                                               "cmake", "fuzz", "bench")]
for folder in folders:
    allowed = below(folder) | {folder}
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in (".cpp", ".h", ".inc", ".y") or "node_modules" in path.parts:
            continue
        for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = re.match(r'\s*#\s*include\s+"([a-z_]+)/([^"]+)"', line)
            if not m or not (root / m.group(1)).is_dir():
                continue
            target = m.group(1)
            if target in allowed:
                continue
            if folder == "scanner" and target == "parser" and m.group(2) in (
                    "grammar.hpp", "operators.h", "operators.def"):
                continue
            problems.append(f"{path.relative_to(root)}:{n}: {folder}/ includes {target}/, "
                            f"which it does not use (doc/contributing.md: uses "
                            f"{', '.join(sorted(uses.get(folder, ()))) or 'nothing'})")
missing = [f for f in ("io", "core", "cli", "run", "app") if f not in uses]
if missing:
    problems.append("doc/contributing.md's map has no row for " + ", ".join(missing))
for p in problems:
    print(p, file=sys.stderr)
if problems:
    sys.exit(1)
print(f"check_layers: the includes of {len(folders)} folders go down the map")
