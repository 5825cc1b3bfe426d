#!/usr/bin/env python3
"""Adds or replaces one key in both shipped language files, keeping their order.

    python3 scripts/lang_key.py Section.Key "Korean text" "English text"

Sections after [Language], [App] and [Common] are alphabetical, keys alphabetical within a
section without regard to case. Several developers may run it at once: the files are
rewritten under one lock.
"""
import fcntl
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = {"ko": os.path.join(ROOT, "resources/Language/ko.ini"),
         "en": os.path.join(ROOT, "resources/Language/en.ini")}
FIXED = ["Language", "App", "Common"]


def section_order(name):
    return (FIXED.index(name), "") if name in FIXED else (len(FIXED), name.lower())


def put(path, section, key, value):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    head = []
    sections = []  # [name, [lines]]
    for line in lines:
        if line.startswith("[") and line.rstrip().endswith("]"):
            sections.append([line.strip()[1:-1], []])
        elif sections:
            sections[-1][1].append(line)
        else:
            head.append(line)
    target = next((s for s in sections if s[0] == section), None)
    if target is None:
        target = [section, [""]]
        sections.append(target)
        sections.sort(key=lambda s: section_order(s[0]))
    entries = [l for l in target[1] if "=" in l and not l.startswith(";")]
    entries = [l for l in entries if l.split("=", 1)[0] != key]
    entries.append(f"{key}={value}")
    entries.sort(key=lambda l: l.split("=", 1)[0].lower())
    target[1] = entries + [""]
    out = head[:]
    for name, body in sections:
        out.append(f"[{name}]")
        out.extend(body)
    text = "\n".join(out).rstrip("\n") + "\n"
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 4 or "." not in sys.argv[1]:
        sys.exit(__doc__)
    section, key = sys.argv[1].split(".", 1)
    with open(os.path.join(ROOT, "resources/Language/.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        put(FILES["ko"], section, key, sys.argv[2])
        put(FILES["en"], section, key, sys.argv[3])


if __name__ == "__main__":
    main()
