#!/usr/bin/env python3
"""relsql --lsp -d on the throwaway server (run by pg_cluster.sh, PG* naming it): the schema of
the checks comes from the database, and the code lens's command runs a statement there.
   tests/sql/lsp_database.py RELSQL SAMPLE_SQL"""
import json
import os
import select
import subprocess
import sys
import time

relsql, sample = sys.argv[1], sys.argv[2]
db = "lsp_sample"
quiet = dict(os.environ, PGOPTIONS="-c client_min_messages=warning")
subprocess.run(["psql", "-q", "-X", "-v", "ON_ERROR_STOP=1", "-c", f"DROP DATABASE IF EXISTS {db}",
                "-c", f"CREATE DATABASE {db}"], check=True, stdout=subprocess.DEVNULL, env=quiet)
subprocess.run(["psql", "-q", "-X", "-v", "ON_ERROR_STOP=1", "-d", db, "-f", sample], check=True,
               stdout=subprocess.DEVNULL, env=quiet)

failures = []
checks = 0


def expect(got, want, what):
    global checks
    checks += 1
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


server = subprocess.Popen([relsql, "--lsp", "-d", f"dbname={db}"], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
buf = b""


def send(message):
    body = json.dumps(message).encode()
    server.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    server.stdin.flush()


def receive():
    global buf
    end = time.time() + 20
    while True:
        eoh = buf.find(b"\r\n\r\n")
        if eoh >= 0:
            head = buf[:eoh].decode()
            assert head.startswith("Content-Length: "), head
            n = int(head[16:])
            if len(buf) >= eoh + 4 + n:
                body, buf = buf[eoh + 4:eoh + 4 + n], buf[eoh + 4 + n:]
                return json.loads(body)
        ready, _, _ = select.select([server.stdout], [], [], max(0, end - time.time()))
        if not ready:
            raise SystemExit("lsp_database: no message from the server")
        chunk = os.read(server.stdout.fileno(), 65536)
        if not chunk:
            raise SystemExit("lsp_database: the server's output ended")
        buf += chunk


def reply(id):
    while True:
        m = receive()
        if m.get("id") == id:
            return m


uri = "file:///w/q.ra"
send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
caps = reply(1)["result"]["capabilities"]
expect(caps.get("executeCommandProvider"), {"commands": ["relsql.run"]}, "the command")
send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
text = "(sname): REST(s) WHERE cty = 'Paris';\n/* q2 */ (sname): REST(s) WHERE city = 'Paris';\n"
send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
      "params": {"textDocument": {"uri": uri, "languageId": "relalg", "version": 1, "text": text}}})
published = receive()
expect(published["method"], "textDocument/publishDiagnostics", "the first notification")
expect([(d["range"]["start"], d["message"]) for d in published["params"]["diagnostics"]],
       [({"line": 0, "character": 23}, "cty is not a column of s(sno, sname, status, city)")],
       "the findings against the database's relations")

send({"jsonrpc": "2.0", "id": 2, "method": "textDocument/codeLens",
      "params": {"textDocument": {"uri": uri}}})
lenses = reply(2)["result"]
expect([(l["range"]["start"], l["command"]["title"], l["command"]["arguments"]) for l in lenses],
       [({"line": 1, "character": 9}, "Run on the database", [uri, {"line": 1, "character": 9}])],
       "a code lens for the statement that translates")
send({"jsonrpc": "2.0", "id": 3, "method": "workspace/executeCommand",
      "params": {"command": "relsql.run", "arguments": lenses[0]["command"]["arguments"]}})
expect(reply(3).get("result"),
       "-- line 2: (sname): REST(s) WHERE city = 'Paris';\n"
       " sname \n-------\n Blake\n Jones\n(2 rows)\n\n",
       "the rows of the statement run")
send({"jsonrpc": "2.0", "id": 4, "method": "workspace/executeCommand",
      "params": {"command": "relsql.run", "arguments": [uri, {"line": 0, "character": 0}]}})
expect(reply(4).get("result"),
       "-- line 1: (sname): REST(s) WHERE cty = 'Paris';\n"
       "not run: the statement does not translate to a query for PostgreSQL\n",
       "a statement with a finding is not run")

send({"jsonrpc": "2.0", "id": 5, "method": "shutdown"})
reply(5)
send({"jsonrpc": "2.0", "method": "exit"})
expect(server.wait(timeout=20), 0, "the exit status")
for f in failures:
    print("lsp_database:", f, file=sys.stderr)
print(f"{checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
