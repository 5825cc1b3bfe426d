#!/usr/bin/env python3
"""Runs the command-id check on a copy of the source tree: the copy as it is passes, and each
case adds one file to it (or extends the id table) that the check must refuse or accept."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tree_copy import copy_of_tree, run  # noqa: E402

CHECK, SOURCE = sys.argv[1], sys.argv[2]
IDS = "viewer/foundation/command_ids.h"
VIEWER = '#include "viewer/foundation/command_ids.h"\n'

CASES = [
    # name, file added to the tree (or the id table extended), its text, expected exit code,
    # text the output must hold
    ("a menu item by number fails",
     "viewer/views/late_menu.cpp", "void F(HMENU m) { AppendMenuW(m, MF_STRING, 40146, L\"Google\"); }\n",
     1, "viewer/views/late_menu.cpp:1: 40146 is the command id cmdid::kGpsGoogle: write its name"),
    ("a table row by number fails",
     "viewer/views/late_table.cpp", 'const Slot kSlots[] = {\n    {0, nullptr},\n    {40013, "Menu.RotateCW90"}};\n',
     1, "viewer/views/late_table.cpp:3: 40013 is the command id cmdid::kRotateCw90"),
    ("a WM_COMMAND message by number fails",
     "viewer/window/late_send.cpp", "void F(HWND h) { SendMessageW(h, WM_COMMAND, MAKEWPARAM(10026, 0), 0); }\n",
     1, "viewer/window/late_send.cpp:1: 10026 is the command id cmdid::kNavmapToggle"),
    ("a case label by number fails",
     "viewer/commands/late_case.cpp", "int F(unsigned id) {\n  switch (id) {\n    case 10082: return 0;\n  }\n  return 1;\n}\n",
     1, "viewer/commands/late_case.cpp:3: 10082 is the command id cmdid::kRatingNone"),
    ("a dispatcher call by number fails",
     "viewer/window/late_call.cpp", "void F(AppContext& c) { commands::ExecuteCommand(c, 40010); }\n",
     1, "viewer/window/late_call.cpp:1: 40010 is the command id cmdid::kFullscreen"),
    ("a constant by number with a suffix fails",
     "viewer/commands/late_const.h", "#pragma once\nconstexpr unsigned kCmdRename = 40104u;\n",
     1, "viewer/commands/late_const.h:2: 40104u is the command id cmdid::kFileRename"),
    ("a number with a digit separator fails",
     "viewer/views/late_sep.cpp", "constexpr unsigned kOpen = 40'001;\n",
     1, "viewer/views/late_sep.cpp:1: 40'001 is the command id cmdid::kGeneralFirst or cmdid::kFileOpen"),
    ("a slot from an unassigned number fails",
     "viewer/views/late_slot.cpp", "unsigned Rated(unsigned n) { return 40205 + n; }\n",
     1, "viewer/views/late_slot.cpp:1: 40205 lies among the command ids cmdid::kGeneralFirst..kGeneralLast"),
    ("a bound past a range fails",
     "viewer/views/late_bound.cpp", "bool Mark(unsigned id) { return id >= cmdid::kBookmarkFirst && id < 41120; }\n",
     1, "viewer/views/late_bound.cpp:1: 41120 lies among the command ids cmdid::kListFirst..kListLast"),
    ("a number after a comment and a string on its line fails",
     "viewer/views/late_mixed.cpp", 'const char* k = "40003"; /* 40003 */ unsigned n = 40003;\n',
     1, "viewer/views/late_mixed.cpp:1: 40003 is the command id cmdid::kNavNext"),
    ("a test that includes a viewer header fails",
     "tests/late/late_test.cpp", VIEWER + "TEST(Late, Runs) { Run(40102); }\n",
     1, "tests/late/late_test.cpp:2: 40102 is the command id cmdid::kFileDelete"),
    ("a benchmark that includes a viewer header fails",
     "bench/late/late_bench.cpp", '#include "viewer/filelist/file_list.h"\nint main() { return Run(10037); }\n',
     1, "bench/late/late_bench.cpp:2: 10037 is the command id cmdid::kSortReverse"),
    ("an id added to the table is held at once",
     IDS, "namespace cmdid {\nconstexpr unsigned kLateCommand = 40299;\n}\n",
     1, "viewer/views/late_new.cpp:1: 40299 is the command id cmdid::kLateCommand"),
    ("names pass", "viewer/views/late_names.cpp",
     VIEWER + "void F(HMENU m) { AppendMenuW(m, MF_STRING, cmdid::kGpsGoogle, L\"Google\"); }\n"
     "unsigned Slot(unsigned i) { return cmdid::kBookmarkFirst + i; }\n",
     0, "command-id check:"),
    ("numbers outside the spans pass", "viewer/views/late_sizes.cpp",
     "constexpr int kTimeoutMs = 10000, kBig = 40000, kSub = 39004, kPast = 41273, kWidth = 1920;\n",
     0, "command-id check:"),
    ("comments and strings pass", "viewer/views/late_text.cpp",
     '// Rename (40104) and the group cycle (40160).\n/* 10001-10097 */\n'
     'const char* kLog = "exec cmd=10038";\nconst wchar_t* kPick = L"pick=40216";\n'
     'const char* kRaw = R"x(case 40001:)x";\nconst char kQuote = \'"\';\nconst char* kAfter = "40002";\n',
     0, "command-id check:"),
    ("hexadecimal bit patterns pass", "viewer/views/late_bits.cpp", "const unsigned kMask[] = {0x9CC6, 0x9C41};\n",
     0, "command-id check:"),
    ("a floating-point number passes", "viewer/views/late_float.cpp", "const double kNits = 10001.5, kE = 4.0001e4;\n",
     0, "command-id check:"),
    ("a line marked by number passes", "tests/late/late_test.cpp",
     VIEWER + "const unsigned kGaps[] = {40205, 40218};  // by number\n", 0, "command-id check:"),
    ("the layers below the viewer pass", "core/decode/late_tags.cpp",
     "int Tag(int t) { switch (t) { case 40001: return 1; } return 40102; }\n", 0, "command-id check:"),
    ("a test of a lower layer alone passes", "tests/decode/late_test.cpp",
     '#include "core/decode/decoder.h"\nTEST(Late, Size) { EXPECT_EQ(Width(), 10023); }\n', 0, "command-id check:"),
    ("an id table that names nothing fails",
     IDS, None, 1, "no command id read"),
]

with copy_of_tree(SOURCE, CHECK, "check-command-ids-") as (tree, verdicts):
    for name, rel, text, want_code, want_text in CASES:
        path = os.path.join(tree, rel)
        if rel == IDS:
            # The id table is the one file a case changes instead of adding; a new id is used by
            # a new file, and an empty text leaves a table with no id in it.
            with open(path, encoding="utf-8") as f:
                kept = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(kept + text if text is not None else "#pragma once\nnamespace cmdid {}\n")
            user = os.path.join(tree, "viewer/views/late_new.cpp")
            if text is not None:
                with open(user, "w", encoding="utf-8") as f:
                    f.write("unsigned Late() { return 40299; }\n")
            code, out = run(CHECK, tree)
            with open(path, "w", encoding="utf-8") as f:
                f.write(kept)
            if os.path.exists(user):
                os.remove(user)
        else:
            if os.path.exists(path):
                raise SystemExit(f"{rel} exists in the tree; the case needs a new file")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            code, out = run(CHECK, tree)
            os.remove(path)
        verdicts.judge(name, code, out, want_code, want_text)
verdicts.exit()
