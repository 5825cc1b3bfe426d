#!/usr/bin/env python3
"""Runs the function-length check on small trees made here: each case writes one file and
says what the check must answer."""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]


def body(lines):
    """A function whose first and last lines are its signature and closing brace, `lines` in all."""
    inner = ["  int v%d = %d;" % (i, i) for i in range(lines - 2)]
    return "\n".join(["int Long(int x) {"] + inner + ["}"]) + "\n"


def with_lambda(lines):
    """A function of `lines` lines whose middle is a lambda, with braces inside a string."""
    inner = ['  const char* s = "{{{";', "  auto f = [&] {"]
    inner += ["    x += %d;" % i for i in range(lines - 6)]
    inner += ["  };", "  f();"]
    return "\n".join(["int Lambda(int x) {"] + inner + ["}"]) + "\n"


CASES = [
    # name, file, text, expected exit code, text the output must hold
    ("101 lines fail", "viewer/views/long.cpp", body(101), 1, "viewer/views/long.cpp:1: Long is 101 lines"),
    ("100 lines pass", "viewer/views/edge.cpp", body(100), 0, "no function over 100 lines"),
    ("a lambda counts in its function", "core/decode/lam.cpp", with_lambda(101), 1,
     "core/decode/lam.cpp:1: Lambda is 101 lines"),
    ("a header's function counts", "platform/fs/inline.h", "#pragma once\ninline " + body(120), 1,
     "platform/fs/inline.h:2: Long is 120 lines"),
    ("a method counts", "editor/ui/window.cpp",
     "struct W {\n  void Create();\n};\nvoid W::" + body(102).replace("int Long(int x)", "Create()"), 1,
     "editor/ui/window.cpp:4: Create is 102 lines"),
    ("tests and benchmarks are not held", "tests/app/big_test.cpp", body(300), 0, "no function over 100 lines"),
]


def main():
    failed = 0
    for name, path, text, code, expected in CASES:
        with tempfile.TemporaryDirectory(prefix="fnlen-") as top:
            full = os.path.join(top, path)
            os.makedirs(os.path.dirname(full))
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
            run = subprocess.run([sys.executable, CHECK, top], capture_output=True, text=True)
            output = run.stdout + run.stderr
            if run.returncode != code or expected not in output:
                failed += 1
                print("FAIL: %s: exit %d (wanted %d), output:\n%s" % (name, run.returncode, code, output))
            else:
                print("ok: " + name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
