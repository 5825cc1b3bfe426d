#!/usr/bin/env python3
"""The layer check: fails when a file under viewer/foundation includes the program's upper
folders (viewer/window, viewer/commands, viewer/engine, viewer/app), or when a file outside
the platform layer, the benchmarks, the platform layer's own tests and the test harness
includes a Qt header. Usage: check_layers.py [SOURCE_ROOT]"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".inl", ".c", ".cc", ".cpp", ".cxx", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FOUNDATION = "viewer/foundation/"
ABOVE_FOUNDATION = ("viewer/window/", "viewer/commands/", "viewer/engine/", "viewer/app/")
# Where Qt may be included: the platform layer, the benchmarks, the platform layer's tests
# (they inject native input) and the test harness that starts the toolkit.
QT_ALLOWED = ("platform/", "bench/", "tests/platform/", "tests/support/")
QT_HEADER = re.compile(r"^(Q|qt)")


def source_files(root):
    for folder, dirs, files in os.walk(root):
        # Hidden folders and build trees (a folder holding a CMakeCache.txt) are not sources.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def problems(root):
    for rel, path in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                bracket, target = m.groups()
                if rel.startswith(FOUNDATION) and target.startswith(ABOVE_FOUNDATION):
                    yield f"{rel}:{number}: the foundation includes {target}, a folder above it"
                if bracket == "<" and QT_HEADER.match(target) and not rel.startswith(QT_ALLOWED):
                    yield f"{rel}:{number}: includes the Qt header <{target}> outside " + ", ".join(QT_ALLOWED)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found = list(problems(root))
    for p in found:
        print(p)
    if found:
        print(f"layer check FAILED: {len(found)} include(s) cross a layer")
        return 1
    print("layer check: the foundation includes no folder above it, and Qt stays in the platform layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
