#!/usr/bin/env python3
"""Runs the off-form check over tiny builds made here: one folder per case, each a source
tree with a compile_commands.json and the objects compiled from it."""
import json
import os
import subprocess
import sys
import tempfile

CHECK, COMPILER = sys.argv[1], sys.argv[2]

OFF = "[[gnu::weak]] int Answer() { return 0; }\n[[gnu::weak]] void Other() {}\n"
REAL = "int Answer() { return 42; }\n"
# An inline function and a template used in several files are not definitions of their own.
SHARED = "inline int Twice(int v) { return 2 * v; }\ntemplate <class T> T Same(T v) { return v; }\n"

CASES = [
    # name, {source path: text}, expected exit code, texts the output must hold
    ("off forms alone are listed by folder",
     {"viewer/thing/thing_least.cpp": OFF + SHARED + "[[gnu::weak]] int UseA() { return Twice(1) + Same(2); }\n",
      "viewer/thing/thing.cpp": SHARED + "int UseB() { return Twice(3) + Same(4); }\n"},
     0, ["viewer/thing (3)", "  Answer()", "  Other()", "  UseA()"]),
    ("an off form beside its real definition fails",
     {"viewer/thing/thing_least.cpp": OFF, "viewer/thing/answer.cpp": REAL},
     1, ["FAILED", "Answer() is an off form in viewer/thing and defined for real in viewer/thing/answer.cpp"]),
    ("a real definition in another folder fails too",
     {"core/decode/decoders_least.cpp": OFF, "viewer/other/late.cpp": REAL},
     1, ["Answer() is an off form in core/decode and defined for real in viewer/other/late.cpp"]),
    ("a test may replace an off form with its double",
     {"viewer/thing/thing_least.cpp": OFF, "tests/thing/thing_test.cpp": REAL},
     0, ["viewer/thing (2)"]),
    ("a weak definition outside a *_least.cpp file fails",
     {"viewer/thing/thing.cpp": "[[gnu::weak]] int Hidden() { return 0; }\n"},
     1, ["Hidden() is defined weakly outside a *_least.cpp file, in viewer/thing/thing.cpp"]),
    ("a strong definition inside a *_least.cpp file fails",
     {"viewer/thing/thing_least.cpp": REAL},
     1, ["Answer() is defined strongly in the off-form file viewer/thing/thing_least.cpp"]),
]


def run_case(top, files):
    src, build = os.path.join(top, "src"), os.path.join(top, "build")
    commands = []
    for rel, text in files.items():
        path = os.path.join(src, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        obj = os.path.join("objs", rel + ".o")
        os.makedirs(os.path.join(build, os.path.dirname(obj)), exist_ok=True)
        command = [COMPILER, "-std=c++20", "-O2", "-c", path, "-o", obj]
        subprocess.run(command, cwd=build, check=True)
        commands.append({"directory": build, "command": " ".join(command), "file": path})
    with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(commands, f)
    result = subprocess.run([sys.executable, CHECK, build, "--source-root", src], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


failures = 0
for name, files, code, texts in CASES:
    with tempfile.TemporaryDirectory() as top:
        got, output = run_case(top, files)
    missing = [t for t in texts if t not in output]
    if code == 0 and ("Twice" in output or "Same" in output):
        missing.append("no inline function or template listed")
    if got != code or missing:
        failures += 1
        print("FAIL: %s: exit %d (wanted %d), missing %s\n%s" % (name, got, code, missing, output))
    else:
        print("ok: " + name)
sys.exit(1 if failures else 0)
