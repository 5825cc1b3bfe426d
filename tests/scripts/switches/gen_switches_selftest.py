#!/usr/bin/env python3
"""Runs the switches check on a copy of the source tree: the copy as it is passes, and each case
changes the copy (adds a file, appends to one or replaces a text in one) in a way the check must
refuse or accept; the copy is restored after each case."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tree_copy import copy_of_tree, run  # noqa: E402

CHECK, SOURCE = sys.argv[1], sys.argv[2]
# Names this file must not hold whole, or the check would find them in the real tree.
LATE = "PELLAVO_" + "LATE_SWITCH"
LATE_CMAKE = "PELLAVO_" + "LATE_OPTION"
VIEWER_TABLE = "viewer/foundation/hooks.cpp"

CASES = [
    # name, [(file, "add" | "append" | (old text, new text), text)], expected exit code, text the
    # output must hold
    ("a page edited by hand fails",
     [("docs/switches.md", "append", "| `PELLAVO_PERFLOG` | `2` | By hand. |\n")],
     1, "docs/switches.md differs from the hook tables"),
    ("a switch a test sets and no table names fails",
     [("tests/late/late_test.cpp", "add", 'TEST(Late, Env) { setenv("%s", "1", 1); }\n' % LATE)],
     1, "tests/late/late_test.cpp: %s is in no table" % LATE),
    ("a switch a script reads and no table names fails",
     [("scripts/late.sh", "add", 'dir=${%s:-build}\n' % LATE)],
     1, "scripts/late.sh: %s is in no table" % LATE),
    ("a switch named only in a product comment fails",
     [("core/base/late.h", "add", "// %s holds the late path.\n" % LATE)],
     1, "core/base/late.h: %s is in no table" % LATE),
    ("an environment read of a CMake file that no table names fails",
     [("cmake/late.cmake", "add", "set(dir \"$ENV{%s}\")\n" % LATE)],
     1, "cmake/late.cmake: %s is in no table" % LATE),
    ("a raw read of a known switch in the viewer fails",
     [("viewer/views/late_read.cpp", "add", 'bool On() { return std::getenv("PELLAVO_PERFLOG") != nullptr; }\n')],
     1, "viewer/views/late_read.cpp:1: \"PELLAVO_PERFLOG\" is read by name"),
    ("a raw read of a known switch in the platform layer fails",
     [("platform/sys/late_read.cpp", "add", 'const char* A() {\n  return std::getenv("PELLAVO_TEST_HOOKS");\n}\n')],
     1, "platform/sys/late_read.cpp:2: \"PELLAVO_TEST_HOOKS\" is read by name"),
    ("a raw read through a helper of the archive library fails",
     [("core/archive/late_read.cpp", "add", 'long A() { return ReadBoundedEnv("PELLAVO_ARC_STALL_MS", 1, 9); }\n')],
     1, "core/archive/late_read.cpp:1: \"PELLAVO_ARC_STALL_MS\" is read by name"),
    ("a raw read of the apartment switch fails",
     [("viewer/app/late_read.cpp", "add", 'bool Mta() { return getenv("XQ_COM_APARTMENT"); }\n')],
     1, "viewer/app/late_read.cpp:1: \"XQ_COM_APARTMENT\" is read by name"),
    ("a raw write of a known switch in the viewer fails",
     [("viewer/window/late_write.cpp", "add", 'void A() { setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1); }\n')],
     1, "viewer/window/late_write.cpp:1: \"PELLAVO_IMAGE_BUDGET_MB\" is read by name"),
    ("a reader the row does not name fails",
     [("viewer/views/late_user.cpp", "add",
       "unsigned A() { return foundation::HoldMs(foundation::Hook::DrainHoldMs); }\n")],
     1, "viewer/views/late_user.cpp uses foundation::Hook::DrainHoldMs, but the row of PELLAVO_DRAIN_HOLD_MS"),
    ("a row naming a reader that does not use it fails",
     [(VIEWER_TABLE, ('"viewer/render/gpu_upload.cpp",', '"viewer/render/gpu_upload.cpp, viewer/views/views.cpp",'), None)],
     1, "PELLAVO_UPLOAD_FAIL_MB names viewer/views/views.cpp as a reader"),
    ("a row without its hook in the enum fails",
     [(VIEWER_TABLE, ("};\n// clang-format on",
                      '    {"%s", "`1`", HookKind::TestHook, "viewer/views/views.cpp", "Late."},\n};\n'
                      "// clang-format on" % LATE), None)],
     1, " table rows, but viewer/foundation/hooks.h names "),
    ("a user of the master switch's helper the row does not name fails",
     [("viewer/views/late_on.cpp", "add", "bool A() { return plat::TestHooksOn(); }\n")],
     1, "viewer/views/late_on.cpp uses plat::Hook::TestHooks, but the row of PELLAVO_TEST_HOOKS"),
    ("a switch read through its module and named in comments, tests and CMake variables passes",
     [("core/base/late_ok.cpp", "add", "// PELLAVO_PERFLOG is read by perf_log.cpp.\n"),
      ("tests/late/late_ok_test.cpp", "add", 'TEST(Late, Env) { setenv("PELLAVO_PERFLOG", "1", 1); }\n'),
      ("cmake/late_ok.cmake", "add", "set(%s ON)\n" % LATE_CMAKE),
      (VIEWER_TABLE, ('"viewer/render/gpu_upload.cpp",', '"viewer/render/gpu_upload.cpp, viewer/views/late_ok2.cpp",'),
       None),
      ("viewer/views/late_ok2.cpp", "add", "const char* A() { return foundation::HookText(foundation::Hook::UploadFailMb); }\n"),
      ("docs/switches.md", ("`viewer/render/gpu_upload.cpp` |", "`viewer/render/gpu_upload.cpp`, `viewer/views/late_ok2.cpp` |"),
       None),
      ("platform/sys/hooks.h", ("TestHooks,", "TestHooks,  // the master switch"), None)],
     0, "docs/switches.md up to date"),
    ("a child marker the script's table lists passes",
     [("tests/late/late_child_test.cpp", "add", 'TEST(Late, Child) { setenv("PELLAVO_FL_CHILD", "1", 1); }\n')],
     0, "docs/switches.md up to date"),
]


def apply(tree, edits):
    """Applies the edits; returns what restores the tree (files to remove, texts to put back)."""
    added, kept = [], {}
    for rel, how, text in edits:
        path = os.path.join(tree, rel)
        if how == "add":
            if os.path.exists(path):
                raise SystemExit(f"{rel} exists in the tree; the case needs a new file")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            added.append(path)
            continue
        with open(path, encoding="utf-8") as f:
            old = f.read()
        kept.setdefault(path, old)
        if how == "append":
            new = old + text
        else:
            if how[0] not in old:
                raise SystemExit(f"{rel} does not hold {how[0]!r}")
            new = old.replace(how[0], how[1], 1)
        with open(path, "w", encoding="utf-8") as f:
            f.write(new)
    return added, kept


def restore(added, kept):
    for path in added:
        os.remove(path)
    for path, text in kept.items():
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


with copy_of_tree(SOURCE, CHECK, "check-switches-", "--check") as (tree, verdicts):
    for name, edits, want_code, want_text in CASES:
        added, kept = apply(tree, edits)
        code, out = run(CHECK, tree, "--check")
        restore(added, kept)
        verdicts.judge(name, code, out, want_code, want_text)
verdicts.exit()
