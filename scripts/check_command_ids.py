#!/usr/bin/env python3
"""The command-id check: outside viewer/foundation/command_ids.h a command id is written by its
name (cmdid::kNavNext), never by its number (40003).

The ids are read from command_ids.h itself (every `constexpr unsigned kName = N;`), so a new
id is held to the rule the moment it is added. Their blocks, the First..Last spans of the
header (the view commands kViewFirst..kViewLast from 10001, the general and explorer commands
from 40001, the list slots kListFirst..kListLast from 41000), are five-digit numbers that no
pixel size, count or timeout of the viewer shares, so the rule is strict on values: in the
code of a file that sees the command ids, a decimal integer literal fails when it equals a
command id or lies inside one of those spans, whatever form passes it (a menu call such as
AppendMenuW(m, MF_STRING, 40146, ...), a `{40013, "Menu.RotateCW90"}` table row, a WM_COMMAND
message, `case 10082:`, an ExecuteCommand or test helper argument, a constant's initializer,
a slot or a bound such as `40205 + n` or `id < 41120`). A slot is written from its range's
first id (cmdid::kBookmarkFirst + i), a bound from its range's last (id <= cmdid::kBookmarkLast).
Numbers outside the spans pass (10000, 40000, the submenu identifiers 39001..).

The files that see the command ids are everything under viewer/ and the files of tests/ and
bench/ that include a viewer/ header. The layers below the viewer (platform, archive, core,
editor, shell) may not include it (the layer check holds that), so a number there is never a
viewer command, and neither is one in a test or benchmark of those layers alone.

Comments and string literals are not code and are not read: an expected log line such as
"exec cmd=10038" is the log's own text. Hexadecimal, octal and binary literals are bit
patterns, never identifiers. A literal meant as the number itself (a table that pins the
identifier space apart from the names) or one that falls in a span by coincidence passes
when its line carries the comment `// by number`.

Usage: check_command_ids.py [SOURCE_ROOT]"""
import os
import re
import sys

IDS_HEADER = "viewer/foundation/command_ids.h"
ID_DEFINITION = re.compile(r"\bconstexpr\s+unsigned\s+(k\w+)\s*=\s*(\d+)\s*;")
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".inl", ".c", ".cc", ".cpp", ".cxx", ".mm")
VIEWER_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]viewer/', re.MULTILINE)
EXEMPT_MARK = "// by number"
# Folders whose files see the ids only when they include a viewer header.
INCLUDERS = ("tests/", "bench/")
DECIMAL = re.compile(r"^([1-9][0-9]*|0)(?:[uU](?:ll|LL|l|L|z|Z)?|(?:ll|LL|l|L|z|Z)[uU]?)?$")


def read_ids(root):
    """{value: [names]} of the command ids and the (first, last, first name, last name) spans."""
    with open(os.path.join(root, IDS_HEADER), encoding="utf-8") as f:
        text = f.read()
    ids, by_name = {}, {}
    for name, value in ID_DEFINITION.findall(text):
        ids.setdefault(int(value), []).append(name)
        by_name[name] = int(value)
    spans = []
    for name, value in by_name.items():
        if name.endswith("First") and name[:-5] + "Last" in by_name:
            last = name[:-5] + "Last"
            spans.append((value, by_name[last], name, last))
    return ids, spans


def why(value, ids, spans):
    """Why a literal of `value` is a command id written by number, or None."""
    if value in ids:
        return f"is the command id {' or '.join('cmdid::' + n for n in ids[value])}: write its name"
    inside = [s for s in spans if s[0] <= value <= s[1]]
    if not inside:
        return None
    first, last, first_name, last_name = min(inside, key=lambda s: s[1] - s[0])
    return f"lies among the command ids cmdid::{first_name}..{last_name}: write it from their names"


def source_files(root):
    for folder, dirs, files in os.walk(root):
        # Hidden folders and build trees (a folder holding a CMakeCache.txt) are not sources.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def sees_ids(rel, text):
    if rel.startswith("viewer/"):
        return True
    return rel.startswith(INCLUDERS) and VIEWER_INCLUDE.search(text) is not None


def number_tokens(text):
    """(line, token) of every number token in the code, comments and literals skipped."""
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            word = text[i:j]
            if j < n and text[j] == '"' and word.endswith("R"):
                # A raw string: R"delim( ... )delim".
                open_paren = text.find("(", j)
                delim = text[j + 1:open_paren]
                end = text.find(")" + delim + '"', open_paren)
                end = n if end < 0 else end + len(delim) + 2
                line += text.count("\n", i, end)
                i = end
            else:
                i = j
        elif c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # A preprocessing number: digits, letters, digit separators, dots and exponent signs.
            j = i + 1
            while j < n:
                d = text[j]
                if d.isalnum() or d in "_.":
                    j += 1
                elif d == "'" and j + 1 < n and text[j + 1].isalnum():
                    j += 1
                elif d in "+-" and text[j - 1] in "eEpP":
                    j += 1
                else:
                    break
            yield line, text[i:j]
            i = j
        else:
            i += 1


def problems(root):
    ids, spans = read_ids(root)
    if not ids:
        return [f"{IDS_HEADER}: no command id read (constexpr unsigned kName = N;)"], ids, 0
    found = []
    seen = 0
    for rel, path in source_files(root):
        if rel == IDS_HEADER:
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if not sees_ids(rel, text):
            continue
        seen += 1
        lines = text.split("\n")
        for number, token in number_tokens(text):
            m = DECIMAL.match(token.replace("'", ""))
            reason = m and why(int(m.group(1)), ids, spans)
            if not reason or EXEMPT_MARK in lines[number - 1]:
                continue
            found.append(f"{rel}:{number}: {token} {reason}")
    return found, ids, seen


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found, ids, seen = problems(root)
    for p in found:
        print(p)
    if found:
        print(f"command-id check FAILED: {len(found)} command id(s) written by number")
        return 1
    print(f"command-id check: the {len(ids)} command id values are written by name in the {seen} files that see them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
