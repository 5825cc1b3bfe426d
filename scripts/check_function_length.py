#!/usr/bin/env python3
"""The function-length check: no function of the product code is longer than 100 lines.

A function that long decides too much in one place; it is split at its decisions into named
steps. The lengths come from Universal Ctags, whose C++ parser gives each function's first and
last line (its `end` field), so a lambda, a nested block or a brace in a string is counted as
part of the function that holds it, as a reader counts it.

The product code is every C and C++ source and header under the program folders; tests,
benchmarks and third-party code are not held to it. The check prints each function over the
limit as "FILE:LINE: NAME is N lines" and fails when there is one.

Usage: check_function_length.py [SOURCE_ROOT]"""
import os
import shutil
import subprocess
import sys

LIMIT = 100
PRODUCT_FOLDERS = ("archive", "core", "editor", "platform", "shell", "viewer")
THIRD_PARTY = ("third_party",)


def long_functions(top):
    ctags = shutil.which("ctags-universal") or shutil.which("ctags")
    if ctags is None:
        sys.exit("check_function_length: ctags is missing (Debian package universal-ctags)")
    version = subprocess.run([ctags, "--version"], capture_output=True, text=True).stdout
    if "Universal Ctags" not in version:
        sys.exit("check_function_length: ctags is not Universal Ctags "
                 "(Debian package universal-ctags)")
    folders = [f for f in PRODUCT_FOLDERS if os.path.isdir(os.path.join(top, f))]
    if not folders:
        return []
    excludes = ["--exclude=" + t for t in THIRD_PARTY]
    run = subprocess.run(
        [ctags, "-R", "--languages=C,C++", "--langmap=C++:+.h", "--kinds-C++=f",
         "--kinds-C=f", "--fields=+ne", "-x", "--_xformat=%{input}\t%{line}\t%{end}\t%{name}"]
        + excludes + folders,
        cwd=top, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("check_function_length: ctags failed: " + run.stderr.strip())
    found = []
    for row in run.stdout.splitlines():
        parts = row.split("\t")
        if len(parts) != 4 or not parts[2].isdigit():
            continue
        path, first, last, name = parts[0], int(parts[1]), int(parts[2]), parts[3]
        lines = last - first + 1
        if lines > LIMIT:
            found.append((path, first, name, lines))
    return sorted(found)


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else "."
    found = long_functions(top)
    for path, first, name, lines in found:
        print(f"{path}:{first}: {name} is {lines} lines (more than {LIMIT})")
    if found:
        print(f"check_function_length: {len(found)} function(s) over {LIMIT} lines; "
              "split each at its decisions into named steps")
        return 1
    print(f"check_function_length: no function over {LIMIT} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
