#!/usr/bin/env python3
"""Every Debian package the tests' outside programs and ImageMagick coders come from (the
tables of tests/support/tool_run.h) is in the one package list, scripts/deps.sh, outside its
optional sections: a fresh machine that runs deps.sh has all of them.

usage: deps_listed_test.py SOURCE_ROOT
"""
import os
import re
import sys


def main():
    root = sys.argv[1]
    with open(os.path.join(root, "tests/support/tool_run.h"), encoding="utf-8") as f:
        header = f.read()
    with open(os.path.join(root, "scripts/deps.sh"), encoding="utf-8") as f:
        deps = f.read()
    listed = re.search(r"^PACKAGES=\(\n(.*?)^\)", deps, re.S | re.M)
    if not listed:
        print("FAIL: no PACKAGES=( … ) list in scripts/deps.sh")
        return 1
    packages = set()
    for line in listed.group(1).splitlines():
        packages.update(line.split("#", 1)[0].split())
    rows = re.findall(r'\{"([^"]+)", "([^"]+)"\}', header)
    if len(rows) < 10:
        print("FAIL: the tool tables of tests/support/tool_run.h were not found")
        return 1
    missing = sorted({"%s (for %s)" % (package, name) for name, package in rows if package not in packages})
    for m in missing:
        print("FAIL: scripts/deps.sh does not list " + m)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
