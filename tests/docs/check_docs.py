#!/usr/bin/env python3
"""Keeps the README, the guide (doc/*.md) and the manual page true to relsql and to each other.

  check_docs.py links SOURCE           every link between the pages resolves, #anchors included;
                                       the README is short and links every guide page
  check_docs.py options SOURCE RELSQL  every option of --help is in the manual page and the guide
  check_docs.py tour SOURCE RELSQL     every command of the README's tour runs as shown

Prints what is wrong and exits with 1; exits with 0 when everything holds.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

README_MAX_LINES = 250

# The set-up commands and the screenshot that the README keeps as they are.
README_KEEPS = ["bash scripts/example.sh", "bash scripts/test.sh", "](web/screenshot.png)"]

# Commands of the tour that other tests run: the command's first line, and where it is run.
TOUR_RUN_ELSEWHERE = {
    "bash scripts/playground.sh": "web/test.sh builds the page and serves it",
}

problems = []


def problem(text):
    problems.append(text)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def pages(source):
    names = ["README.md"] + sorted("doc/" + n for n in os.listdir(os.path.join(source, "doc"))
                                   if n.endswith(".md"))
    return {n: read(os.path.join(source, n)) for n in names}


def outside_code(text):
    """The lines of a Markdown text that are not in a fenced block, with their numbers."""
    inside = False
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith("```"):
            inside = not inside
        elif not inside:
            yield number, line


def slug(heading):
    """The anchor of a heading, as the repository's web pages make it."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(text):
    found, seen = set(), {}
    for _, line in outside_code(text):
        m = re.match(r"#{1,6} (.*)", line)
        if not m:
            continue
        base = slug(m.group(1))
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else "%s-%d" % (base, n))
    return found


def links(text):
    for number, line in outside_code(text):
        line = re.sub(r"`[^`]*`", "", line)  # code spans hold no links
        for m in re.finditer(r"\]\(([^)\s]+)\)", line):
            yield number, m.group(1)


def check_links(source):
    docs = pages(source)
    for name, text in docs.items():
        for number, target in links(text):
            if re.match(r"[a-z]+:", target):
                continue  # an address on the web
            path, _, anchor = target.partition("#")
            if path:
                resolved = os.path.normpath(os.path.join(os.path.dirname(name), path))
                if resolved.startswith(".."):
                    problem("%s:%d: %s leads out of the repository" % (name, number, target))
                    continue
                if not os.path.exists(os.path.join(source, resolved)):
                    problem("%s:%d: %s: no such file" % (name, number, target))
                    continue
            else:
                resolved = name
            if anchor:
                if resolved not in docs:
                    problem("%s:%d: %s: an anchor in a file that is no page" % (name, number, target))
                elif anchor not in anchors(docs[resolved]):
                    problem("%s:%d: %s: %s has no heading #%s" % (name, number, target, resolved, anchor))
    readme = docs["README.md"]
    lines = readme.count("\n")
    if lines > README_MAX_LINES:
        problem("README.md has %d lines, more than %d" % (lines, README_MAX_LINES))
    for kept in README_KEEPS:
        if kept not in readme:
            problem("README.md lacks %s" % kept)
    working_lists(source, readme, problem)
    linked = {os.path.normpath(t.partition("#")[0]) for _, t in links(readme)}
    for name in docs:
        if name != "README.md" and name not in linked:
            problem("README.md does not link %s" % name)


# The README's "Working on relsql": a list for each change that is made often, each naming the
# files it touches; an operator in at most OPERATOR_MAX_FILES of them, its tests included.
WORKING_LISTS = ["Adding an operator", "Adding a diagnostic", "Adding a target",
                 "Adding a meta-command"]
OPERATOR_MAX_FILES = 8


def working_lists(source, readme, problem):
    head = "\n## Working on relsql\n"
    if head not in readme:
        problem("README.md has no section \"Working on relsql\"")
        return
    section = readme.split(head, 1)[1].split("\n## ", 1)[0]
    paragraphs = [p.strip() for p in re.split(r"\n\s*\n", section) if p.strip()]
    for title in WORKING_LISTS:
        found = [p for p in paragraphs if p.startswith(title) or p.startswith("**" + title)]
        if not found:
            problem("README.md's Working on relsql has no list beginning %r" % title)
            continue
        files = []
        for name in re.findall(r"`([^`\s]+)`", found[0]):
            if "/" not in name or name.startswith("-"):
                continue
            pattern = re.sub(r"<[^>]*>", "*", name)
            if not glob.glob(os.path.join(source, pattern)):
                problem("README.md's %r names %s, which is not in the source" % (title, name))
            if name not in files:
                files.append(name)
        if title == "Adding an operator" and len(files) > OPERATOR_MAX_FILES:
            problem("README.md's %r names %d files, more than %d: %s"
                    % (title, len(files), OPERATOR_MAX_FILES, ", ".join(files)))


def help_options(relsql):
    text = subprocess.run([relsql, "--help"], capture_output=True, text=True, check=True).stdout
    options = []
    for line in text.split("\n"):
        if not line.startswith("  -"):
            continue
        head = re.split(r"\s{2,}", line.strip())[0]
        for option in re.findall(r"--?[A-Za-z][\w-]*", head):
            if option not in options:
                options.append(option)
    return options


def mentions(text, option):
    return re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), text) is not None


def check_options(source, relsql):
    options = help_options(relsql)
    if len(options) < 10:
        problem("--help gives only these options: %s" % " ".join(options))
    manual = subprocess.run(["mandoc", "-T", "ascii", os.path.join(source, "doc/relsql.1")],
                            capture_output=True, text=True, check=True).stdout
    manual = re.sub(r".\x08", "", manual)
    guide = "\n".join(pages(source).values())
    for option in options:
        if not mentions(manual, option):
            problem("the manual page does not tell %s" % option)
        if not mentions(guide, option):
            problem("neither the README nor the guide tells %s" % option)


def tour_blocks(readme):
    """The tour's commands and the output shown after each: (line, commands, output or None)."""
    start = readme.index("\n## A five-minute tour\n")
    end = readme.index("\n## ", start + 1)
    lines = readme[start:end].split("\n")
    first = readme[:start].count("\n") + 1
    blocks, i = [], 0
    while i < len(lines):
        if lines[i].startswith("```"):
            kind, j = lines[i][3:], i + 1
            while not lines[j].startswith("```"):
                j += 1
            body = "\n".join(lines[i + 1:j]) + "\n"
            if kind == "sh":
                blocks.append([first + i, body, None])
            elif kind == "" and blocks and blocks[-1][2] is None:
                blocks[-1][2] = body
            i = j
        i += 1
    return blocks


def check_tour(source, relsql):
    blocks = tour_blocks(read(os.path.join(source, "README.md")))
    if not blocks:
        problem("README.md's tour shows no command")
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "build"))
        os.symlink(os.path.abspath(relsql), os.path.join(work, "build", "relsql"))
        os.symlink(os.path.join(source, "examples"), os.path.join(work, "examples"))
        for line, commands, shown in blocks:
            first = commands.split("\n")[0]
            if first in TOUR_RUN_ELSEWHERE:
                continue
            run = subprocess.run(["bash", "-e", "-c", commands], cwd=work, capture_output=True,
                                 text=True, timeout=120)
            got = run.stdout + run.stderr
            if shown is None:
                if run.returncode != 0 or got:
                    problem("README.md:%d: %r gave status %d and:\n%s"
                            % (line, commands, run.returncode, got))
            elif shown.endswith("...\n"):
                if not got.startswith(shown[:-4]):
                    problem("README.md:%d: %r shows output that begins\n%sbut gave\n%s"
                            % (line, commands, shown[:-4], got))
            elif got != shown:
                problem("README.md:%d: %r shows\n%sbut gave\n%s" % (line, commands, shown, got))
            if run.returncode > 1:
                problem("README.md:%d: %r ended with status %d" % (line, commands, run.returncode))


def main():
    what, source = sys.argv[1], os.path.abspath(sys.argv[2])
    if what == "links":
        check_links(source)
    elif what == "options":
        check_options(source, sys.argv[3])
    elif what == "tour":
        check_tour(source, sys.argv[3])
    else:
        sys.exit("check_docs.py: unknown check " + what)
    for p in problems:
        print("check_docs: " + p, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
