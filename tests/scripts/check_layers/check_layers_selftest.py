#!/usr/bin/env python3
"""Runs the layer check on a copy of the source tree: the copy as it is passes, and each case
adds one file to it that the check must refuse (or accept) by name."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tree_copy import copy_of_tree, run  # noqa: E402

CHECK, SOURCE = sys.argv[1], sys.argv[2]
CROSSINGS = "scripts/layer_crossings.txt"

CASES = [
    # name, file added to the tree, its text, expected exit code, text the output must hold
    ("the foundation including the window fails",
     "viewer/foundation/late_hook.cpp", '#include "viewer/window/app_window.h"\n',
     1, "viewer/foundation/late_hook.cpp:1: viewer/foundation includes viewer/window/app_window.h, of viewer/window above it"),
    ("the foundation including the commands fails",
     "viewer/foundation/late_hook.h", '#pragma once\n  #  include <viewer/commands/commands.h>\n',
     1, "viewer/foundation/late_hook.h:2: viewer/foundation includes viewer/commands/commands.h"),
    ("the foundation including the engine fails",
     "viewer/foundation/late_hook.cpp", '#include "viewer/engine/engine.h"\n',
     1, "viewer/foundation includes viewer/engine/engine.h"),
    ("the foundation including the program's top fails",
     "viewer/foundation/late_hook.cpp", '#include "viewer/app/app_context.h"\n',
     1, "viewer/foundation includes viewer/app/app_context.h"),
    ("the foundation including its own folder and the core passes",
     "viewer/foundation/late_hook.cpp", '#include "viewer/foundation/lang.h"\n#include "core/base/perf_log.h"\n',
     0, "layer check:"),
    ("a window file may include the folders below it",
     "viewer/window/late_hook.cpp", '#include "viewer/foundation/lang.h"\n#include "viewer/commands/commands.h"\n'
     '#include "viewer/views/views.h"\n#include "core/base/perf_log.h"\n#include "platform/win/types.h"\n',
     0, "layer check:"),
    ("a new window file including the program's top fails",
     "viewer/window/late_hook.cpp", '#include "viewer/app/app_context.h"\n',
     1, "viewer/window/late_hook.cpp:1: viewer/window includes viewer/app/app_context.h, of viewer/app above it"),
    ("the views including the commands fail",
     "viewer/views/late_view.cpp", '#include <string>\n#include "viewer/commands/commands.h"\n',
     1, "viewer/views/late_view.cpp:2: viewer/views includes viewer/commands/commands.h, of viewer/commands above it"),
    ("the engine including the views fails",
     "viewer/engine/late.h", '#include "viewer/views/views.h"\n',
     1, "viewer/engine includes viewer/views/views.h, of viewer/views above it"),
    ("the core including the viewer fails",
     "core/ugoira/late.cpp", '#include "viewer/filelist/file_list.h"\n',
     1, "core/ugoira/late.cpp:1: core includes viewer/filelist/file_list.h, of viewer/filelist above it"),
    ("the archive library including the platform layer fails",
     "archive/api/late.cpp", '#include "platform/text/text.h"\n',
     1, "archive/api/late.cpp:1: VrellZipLib includes platform/text/text.h"),
    ("the editor including the viewer fails",
     "editor/app/late.cpp", '#include "platform/win/types.h"\n#include "viewer/foundation/lang.h"\n',
     1, "editor/app/late.cpp:2: editor/app includes viewer/foundation/lang.h, of another program"),
    ("the output including the region tools fails",
     "viewer/output/late.cpp", '#include "viewer/region/region_tools.h"\n',
     1, "viewer/output/late.cpp:1: viewer/output includes viewer/region/region_tools.h, of viewer/region above it"),
    ("the explorer including the browser fails",
     "viewer/explorer/pane/late.cpp", '#include "viewer/browser/browser_window.h"\n',
     1, "viewer/explorer/pane/late.cpp:1: viewer/explorer includes viewer/browser/browser_window.h, of viewer/browser above it"),
    ("the shell items including the explorer fail",
     "viewer/shellitems/late.cpp", '#include "viewer/explorer/explorer_frame.h"\n',
     1, "viewer/shellitems/late.cpp:1: viewer/shellitems includes viewer/explorer/explorer_frame.h, of viewer/explorer above it"),
    ("the integration including the options fails",
     "viewer/integration/late.cpp", '#include "viewer/options/options_dialog.h"\n',
     1, "viewer/integration/late.cpp:1: viewer/integration includes viewer/options/options_dialog.h, of viewer/options above it"),
    ("the browser including the output and the shell items passes",
     "viewer/browser/late.cpp", '#include "viewer/output/slideshow.h"\n#include "viewer/shellitems/tree_worker.h"\n',
     0, "layer check:"),
    ("the editor's document including its window fails",
     "editor/document/late.cpp", '#include "editor/ui/editor_window.h"\n',
     1, "editor/document/late.cpp:1: editor/document includes editor/ui/editor_window.h, of editor/ui above it"),
    ("the editor's canvas including its window fails",
     "editor/ui/canvas/late.cpp", '#include "editor/ui/canvas/editor_canvas.h"\n#include "editor/ui/editor_window.h"\n',
     1, "editor/ui/canvas/late.cpp:2: editor/ui/canvas includes editor/ui/editor_window.h, of editor/ui above it"),
    ("the editor's window including the host fails",
     "editor/ui/late.cpp", '#include "editor/app/host_app.h"\n',
     1, "editor/ui/late.cpp:1: editor/ui includes editor/app/host_app.h, of editor/app above it"),
    ("the editor's window including its parts, the kit, the document and the base passes",
     "editor/ui/late.cpp", '#include "editor/ui/canvas/editor_canvas.h"\n#include "editor/ui/toolbar/editor_toolbar.h"\n'
     '#include "editor/ui/kit/ui_kit.h"\n#include "editor/document/editor_document.h"\n#include "editor/base/editor_log.h"\n',
     0, "layer check:"),
    ("a product file in a folder outside the order fails",
     "viewer/gallery/late.cpp", '#include "core/base/perf_log.h"\n',
     1, "viewer/gallery/late.cpp lies in a folder that is not in the folder order"),
    ("a test may include any folder",
     "tests/late/late_test.cpp", '#include "viewer/app/app_context.h"\n#include "archive/api/late.h"\n',
     0, "layer check:"),
    ("a listed crossing that is gone fails",
     "scripts/layer_crossings.txt", "viewer/views/gone.cpp: viewer/app/app_context.h\n",
     1, "'viewer/views/gone.cpp: viewer/app/app_context.h' is mended or gone"),
    ("Qt in the viewer fails",
     "viewer/window/late_paint.cpp", "#include <QImage>\n",
     1, "viewer/window/late_paint.cpp:1: includes the Qt header <QImage>"),
    ("Qt by module path in the core fails",
     "core/decode/late.cpp", "#include <QtCore/QString>\n",
     1, "core/decode/late.cpp:1: includes the Qt header <QtCore/QString>"),
    ("Qt's lower-case headers in a test fail",
     "tests/decode/late_test.cpp", "#include <qtconcurrentrun.h>\n",
     1, "tests/decode/late_test.cpp:1: includes the Qt header <qtconcurrentrun.h>"),
    ("Qt in the platform layer passes", "platform/window/late.cpp", "#include <QWidget>\n", 0, "layer check:"),
    ("Qt in the benchmarks passes", "bench/late/late_bench.cpp", "#include <QImage>\n", 0, "layer check:"),
    ("Qt in the platform layer's tests passes", "tests/platform/late_test.cpp", "#include <QKeyEvent>\n", 0, "layer check:"),
    ("Qt in the test harness passes", "tests/support/late.cpp", "#include <QTimer>\n", 0, "layer check:"),
    ("a commented-out include passes", "viewer/window/late.cpp", "// #include <QImage>\n", 0, "layer check:"),
    ("a POSIX file call in the browser fails",
     "viewer/shellitems/late.cpp", "int F(const char* p) { struct stat st; return ::stat(p, &st); }\n",
     1, "viewer/shellitems/late.cpp:1: calls stat: the browser reaches files only through the platform layer"),
    ("a directory header in the browser fails",
     "viewer/browser/late.cpp", "#include <dirent.h>\n",
     1, "viewer/browser/late.cpp:1: includes <dirent.h>: the browser reaches files only"),
    ("std::filesystem in the browser fails",
     "viewer/browser/late.cpp", "bool F() { return std::filesystem::exists(\"x\"); }\n",
     1, "viewer/browser/late.cpp:1: calls std::filesystem"),
    ("the same calls outside the browser pass",
     "viewer/filelist/late.cpp", "#include <dirent.h>\nint F(const char* p) { struct stat st; return ::stat(p, &st); }\n",
     0, "layer check:"),
    ("methods and comments named like file calls pass in the browser",
     "viewer/browser/late.cpp", "void F(X& x) { x.open(1); Open(2); }  // stat(\n",
     0, "layer check:"),
]

with copy_of_tree(SOURCE, CHECK, "check-layers-") as (tree, verdicts):
    for name, rel, text, want_code, want_text in CASES:
        path = os.path.join(tree, rel)
        if rel == CROSSINGS:
            # The list of known crossings is the one file a case extends instead of adding.
            with open(path, encoding="utf-8") as f:
                kept = f.read()
            with open(path, "a", encoding="utf-8") as f:
                f.write(text)
            code, out = run(CHECK, tree)
            with open(path, "w", encoding="utf-8") as f:
                f.write(kept)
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
