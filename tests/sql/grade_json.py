"""Reads back what relsql --grade writes as JSON, for the tests of grade_test.cpp.

  grade_json.py answers FILE    each line of FILE is parsed as one JSON object; prints, for each,
                                its fields one a line in a fixed form
  grade_json.py gradescope FILE FILE holds one Gradescope results.json object; checks it against
                                Gradescope's documented format (the fields it may have, their
                                types, the scores' ranges and sums) and prints its fields
  grade_json.py prairielearn FILE  the same for PrairieLearn's results.json
  grade_json.py link FILE       FILE holds the exercise link (a URL, then its fragment); checks
                                its encoding (as encodeURIComponent makes it) and prints the
                                URL, the JSON's fields and the data part (a file's name, or the
                                SQL that dataz= carries, inflated)
"""
import base64
import json
import re
import sys
import urllib.parse
import zlib


def row(r):
    return "(" + ", ".join("NULL" if v is None else repr(v) for v in r) + ")"


def answers(text):
    for line in text.splitlines():
        o = json.loads(line)
        assert sorted(o) == ["answers", "error", "file", "max_points", "passed", "points", "total",
                             "warnings"], sorted(o)
        # the points: numbers, a passing answer's its task's, a file's the sum of its answers'
        assert all(isinstance(o[k], (int, float)) and not isinstance(o[k], bool)
                   for k in ("points", "max_points")), o
        if o["answers"]:
            assert o["points"] == sum(a["points"] for a in o["answers"]), o
            assert o["max_points"] == sum(a["max_points"] for a in o["answers"]), o
        else:
            assert o["points"] == 0 and o["max_points"] > 0, o
        print(f"file={o['file']} error={o['error']!r} passed={o['passed']} total={o['total']}")
        for w in o["warnings"]:
            assert sorted(w) == ["label", "line", "message"], sorted(w)
            assert isinstance(w["line"], int)
            print(f"  warning line={w['line']} label={w['label']}: {w['message']}")
        for a in o["answers"]:
            keys = ["extra", "failed_on", "label", "line", "max_points", "message", "missing",
                    "points", "result"]
            if a["result"] == "fail":  # and, with --reveal=counterexamples, "counterexamples"
                keys += ["counterexample"] + (["counterexamples"] if "counterexamples" in a
                                              else [])
            assert sorted(a) == sorted(keys), sorted(a)
            assert a["result"] in ("pass", "fail", "missing", "not translated", "not allowed")
            assert all(isinstance(n, int) for n in a["failed_on"])
            assert a["max_points"] > 0, a
            assert a["points"] == (a["max_points"] if a["result"] == "pass" else 0), a
            print(f"  {a['label']}: {a['result']} failed_on={a['failed_on']} line={a['line']} "
                  f"message={a['message']!r}")
            for kind in ("missing", "extra"):
                for r in a[kind]:
                    print(f"    {kind} {row(r)}")
            if a["result"] == "fail":
                shown = [a["counterexample"]] if a["counterexample"] is not None else []
                if "counterexamples" in a:
                    assert not shown or shown[0] == a["counterexamples"][0]
                    shown = a["counterexamples"]
                for c in shown:
                    counterexample(c)


def counterexample(c):
    if c["hidden"]:
        assert sorted(c) == ["database", "hidden"], sorted(c)
        print(f"    counterexample database={c['database']} hidden")
        return
    assert sorted(c) == ["complete", "database", "error", "expected", "got", "hidden",
                         "relations"], sorted(c)
    print(f"    counterexample database={c['database']} error={c['error']!r} "
          f"complete={c['complete']}")
    for r in c["relations"]:
        assert sorted(r) == ["columns", "name", "rows"], sorted(r)
        assert all(len(values) == len(r["columns"]) for values in r["rows"])
        print(f"      {r['name']} {r['columns']}: " + " ".join(row(v) for v in r["rows"]))
    for kind in ("expected", "got"):
        print(f"      {kind}: " + " ".join(row(v) for v in c[kind]))


def link(text):
    assert text.endswith("\n") and text.count("\n") == 1, "not one line"
    url, hash_, fragment = text.rstrip("\n").partition("#")
    assert hash_ == "#", text[:40]
    if url:
        print(f"url={url}")
    head = "exercise="
    assert fragment.startswith(head), fragment[:20]
    encoded, _, data = fragment[len(head):].partition("&")
    decoded = urllib.parse.unquote(encoded, errors="strict")
    # encodeURIComponent leaves these alone and writes every other byte as %XX, upper case
    assert urllib.parse.quote(decoded, safe="-_.!~*'()") == encoded, "not encodeURIComponent's"
    o = json.loads(decoded)
    assert sorted(o) == ["database", "exercise", "tasks"], sorted(o)
    print(f"exercise={o['exercise']} database={o['database']}")
    for t in o["tasks"]:
        assert sorted(t) == ["columns", "label", "not_allowed", "rows", "task"], sorted(t)
        assert t["rows"] == sorted(t["rows"], key=lambda r: [(v is not None, (v or "").encode())
                                                            for v in r])
        print(f"  {t['label']}: task={t['task']!r} not_allowed={t['not_allowed']} "
              f"columns={t['columns']}")
        for r in t["rows"]:
            print(f"    {row(r)}")
    if data.startswith("data="):
        name = data[len("data="):]
        assert re.fullmatch(r"[A-Za-z0-9_-][A-Za-z0-9_.-]*\.sql", name), name
        print(f"data={name}")
    elif data.startswith("dataz="):
        packed = data[len("dataz="):]
        assert re.fullmatch(r"[A-Za-z0-9_-]*", packed), "not base64url without padding"
        sql = zlib.decompress(base64.urlsafe_b64decode(packed + "=" * (-len(packed) % 4)), -15)
        print(f"dataz={sql.decode('utf-8', 'replace')!r}")
    else:
        assert data == "", data[:20]


def number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def one_object(text):
    assert text.endswith("\n") and text.count("\n") == 1, "not one line"
    return json.loads(text)


# Gradescope's results.json: the fields of its autograder specifications, all optional but a
# score (at the top or on every test), each of the type and values they document.
GS_TOP = {"score", "execution_time", "output", "output_format", "test_output_format",
          "test_name_format", "visibility", "stdout_visibility", "extra_data", "tests",
          "leaderboard"}
GS_TEST = {"score", "max_score", "status", "name", "name_format", "number", "output",
           "output_format", "tags", "visibility", "extra_data"}
GS_VISIBILITY = {"hidden", "after_due_date", "after_published", "visible"}
GS_FORMATS = {"text", "html", "simple_format", "md", "ansi"}


def gradescope(text):
    o = one_object(text)
    assert set(o) <= GS_TOP, set(o) - GS_TOP
    assert number(o["score"]) and o["score"] >= 0, o.get("score")
    for k in ("output_format", "test_output_format", "test_name_format"):
        assert o.get(k, "text") in GS_FORMATS, o[k]
    assert isinstance(o.get("output", ""), str)
    assert isinstance(o["tests"], list)
    for t in o["tests"]:
        assert set(t) <= GS_TEST, set(t) - GS_TEST
        assert isinstance(t["name"], str) and isinstance(t["output"], str)
        assert number(t["score"]) and number(t["max_score"]) and 0 <= t["score"] <= t["max_score"]
        assert t.get("visibility", "visible") in GS_VISIBILITY, t["visibility"]
        assert t.get("status", "passed") in ("passed", "failed"), t["status"]
        assert (t["status"] == "passed") == (t["score"] == t["max_score"]), t
    assert o["score"] == sum(t["score"] for t in o["tests"]), o["score"]
    print(f"score={o['score']} of {sum(t['max_score'] for t in o['tests'])}")
    print("output=" + repr(o["output"]))
    for t in o["tests"]:
        print(f"  {t['name']!r} {t['score']}/{t['max_score']} {t['status']} {t['visibility']}")
        print("    " + repr(t["output"]))


# PrairieLearn's results.json: "gradable" (true when left out), "score" in 0..1 when gradable,
# and the fields that its external grader results element shows.
PL_TOP = {"gradable", "score", "message", "output", "images", "tests"}
PL_TEST = {"name", "description", "points", "max_points", "message", "output", "images"}


def prairielearn(text):
    o = one_object(text)
    assert set(o) <= PL_TOP, set(o) - PL_TOP
    gradable = o.get("gradable", True)
    assert isinstance(gradable, bool)
    if gradable:
        assert number(o["score"]) and 0 <= o["score"] <= 1, o.get("score")
    assert isinstance(o.get("message", ""), str)
    for t in o["tests"]:
        assert set(t) <= PL_TEST, set(t) - PL_TEST
        assert isinstance(t["name"], str) and isinstance(t.get("description", ""), str)
        assert isinstance(t["message"], str) and isinstance(t["output"], str)
        assert number(t["points"]) and number(t["max_points"])
        assert 0 <= t["points"] <= t["max_points"], t
    if gradable:
        total = sum(t["max_points"] for t in o["tests"])
        assert abs(o["score"] - sum(t["points"] for t in o["tests"]) / total) < 1e-12, o["score"]
    print(f"gradable={gradable} score={o['score']}")
    print("message=" + repr(o["message"]))
    for t in o["tests"]:
        print(f"  {t['name']} {t['points']}/{t['max_points']} {t['message']!r}"
              + (f" description={t['description']!r}" if "description" in t else ""))
        if t["output"]:
            print("    " + repr(t["output"]))


with open(sys.argv[2], encoding="utf-8") as f:
    {"answers": answers, "link": link, "gradescope": gradescope,
     "prairielearn": prairielearn}[sys.argv[1]](f.read())
