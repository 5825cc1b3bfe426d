#!/usr/bin/env python3
"""The off-form check: the one list of what is not built.

An off form is a weak definition ([[gnu::weak]]) in a *_least.cpp file of its subsystem's
folder; it stands in for a subsystem that is not built. Over a build folder this reads every
object file its compile_commands.json names (readelf from binutils) and fails when

  - a name is an off form and also defined strongly by a product object (the real definition
    has landed and its off form was not deleted in the same change),
  - a *_least.cpp object defines a name strongly (an off form must be weak), or
  - a product object outside *_least.cpp defines a name weakly (off forms live only there).

Objects of tests/ and bench/ are skipped: a test may replace an off form with its own double.
Inline functions, templates and vtables (COMDAT groups, typeinfo) are not definitions of
their own and are ignored. When nothing fails it prints the off forms still present, grouped
by subsystem folder, and exits 0.

Usage: off_forms.py BUILD_DIR [--source-root DIR]
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
from collections import defaultdict

SKIPPED_FOLDERS = ("tests", "bench")
# vtables, typeinfo and typeinfo names follow the off form that is their class's key function.
BY_PRODUCTS = ("_ZTV", "_ZTI", "_ZTS")


def objects_of(build_dir):
    """(source file, object file) for every compile command of the build folder."""
    path = os.path.join(build_dir, "compile_commands.json")
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    pairs = []
    for e in entries:
        args = e.get("arguments") or shlex.split(e["command"])
        output = e.get("output")
        if output is None and "-o" in args:
            output = args[args.index("-o") + 1]
        if output is None:
            continue
        directory = e.get("directory", build_dir)
        pairs.append((os.path.normpath(os.path.join(directory, e["file"])),
                      os.path.normpath(os.path.join(directory, output))))
    return pairs


def readelf(args, obj):
    return subprocess.run(["readelf", "-W"] + args + [obj], check=True, capture_output=True,
                          text=True).stdout


def definitions(obj):
    """(name, weak) for each function or object the file defines in a section of its own."""
    grouped = set()
    for line in readelf(["-g"], obj).splitlines():
        line = line.strip()
        if line.startswith("[") and "]" in line:
            index = line[1:line.index("]")].strip()
            if index.isdigit():
                grouped.add(int(index))
    found = []
    for line in readelf(["-s"], obj).splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].endswith(":"):
            continue
        kind, bind, ndx, name = fields[3], fields[4], fields[6], fields[7]
        if kind not in ("FUNC", "OBJECT") or bind not in ("GLOBAL", "WEAK"):
            continue
        if not ndx.isdigit() or int(ndx) in grouped or name.startswith(BY_PRODUCTS):
            continue
        found.append((name.split("@")[0], bind == "WEAK"))
    return found


WSTRING = "std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t> >"


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return {name: text.replace(WSTRING, "std::wstring").replace("[abi:cxx11]", "")
            for name, text in zip(names, out)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--source-root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    opts = parser.parse_args()
    build_dir = os.path.abspath(opts.build_dir)
    root = os.path.abspath(opts.source_root)

    off_forms = defaultdict(set)      # name -> subsystem folders
    strong = defaultdict(set)         # name -> product objects
    faults = []
    missing = []
    seen = set()
    for source, obj in objects_of(build_dir):
        if obj in seen:
            continue
        seen.add(obj)
        rel_source = os.path.relpath(source, root)
        rel_obj = os.path.relpath(obj, build_dir)
        if rel_source.split(os.sep)[0] in SKIPPED_FOLDERS or rel_obj.split(os.sep)[0] in SKIPPED_FOLDERS:
            continue
        if not os.path.exists(obj):
            missing.append(rel_obj)
            continue
        least = os.path.basename(source).endswith("_least.cpp")
        for name, weak in definitions(obj):
            if least and weak:
                off_forms[name].add(os.path.dirname(rel_source))
            elif least:
                faults.append((name, "is defined strongly in the off-form file " + rel_source))
            elif weak:
                faults.append((name, "is defined weakly outside a *_least.cpp file, in " + rel_source))
            else:
                strong[name].add(rel_source)

    for name in sorted(set(off_forms) & set(strong)):
        faults.append((name, "is an off form in %s and defined for real in %s" %
                       (", ".join(sorted(off_forms[name])), ", ".join(sorted(strong[name])))))

    if missing:
        print("off-form check: %d object file(s) of the build are missing (build first): %s" %
              (len(missing), ", ".join(sorted(missing)[:5])), file=sys.stderr)
        return 2
    names = demangle(sorted(set(off_forms) | {n for n, _ in faults}))
    if faults:
        print("off-form check FAILED:")
        for name, why in sorted(faults):
            print("  %s %s" % (names.get(name, name), why))
        return 1

    by_folder = defaultdict(list)
    for name, folders in off_forms.items():
        for folder in folders:
            by_folder[folder].append(names.get(name, name))
    total = sum(len(v) for v in by_folder.values())
    print("Off forms still present (what is not built): %d in %d subsystem folders" % (total, len(by_folder)))
    for folder in sorted(by_folder):
        print("%s (%d)" % (folder, len(by_folder[folder])))
        for name in sorted(by_folder[folder]):
            print("  " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
