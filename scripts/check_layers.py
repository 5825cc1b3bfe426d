#!/usr/bin/env python3
"""The layer check: the folders of the tree in one order, and every include held to it.

A product file (everything outside tests/ and bench/) may include a header of its own folder,
of a folder on a lower rank, or of a folder on its own rank; never one above it. The order,
from the bottom:

  platform, platform/shellreg, platform/ocr, archive
                       the platform layer (with the desktop registration files the viewer and
                       the plug-ins' hosts share); VrellZipLib, which includes only archive/
  core                 the decoding core and the viewer's archive backends
  viewer/foundation    the viewer's leaf: languages, keys, stores, HTTP
  shell                the file-manager plug-ins (never the viewer)
  viewer/metadata      metadata records, panel and edits; viewer/metadata/read the readers;
                       viewer/metadata/edit the in-place edits' byte work; viewer/metadata/sideinfo
                       the replacement keeping side information; viewer/metadata/backup the
                       safe write of edited files and their backups; viewer/metadata/pipeline
                       the edit pipeline; viewer/metadata/xmptext the XMP text edits;
                       viewer/metadata/rating the rating sidecars; viewer/metadata/transplant
                       the EXIF capture and transplant for the editor
  viewer/filelist      the navigated list
  viewer/engine, viewer/render
                       the decode engine and its caches; the drawing device, upload and renderer
  viewer/views         view modes, overlays and menus
  viewer/shellitems    the shell's paths and names and the tree worker that lists folders,
                       tiles and shell items: what the features below share
  viewer/output, viewer/integration, viewer/explorer, viewer/desktop
                       the features that stand on their own: slideshow, printing, conversion,
                       playlists and the image writer; the editor bridge and the shell
                       registration; the explorer frame with its pane, tree, grid, details list
                       and chrome; the desktop entry's build tool
  viewer/region, viewer/browser
                       the features that start others: the region tools save through the image
                       writer and hand a region to the editor; the browser starts slideshows
                       and prints its selection
  viewer/options       the options dialog, which sets the other features' settings (explorer,
                       shell registration, slideshow)
  viewer/commands, viewer/explorer/commands, viewer/explorer/dnd, viewer/explorer/treeops
                       the dispatcher and the file operations; the explorer list's commands,
                       key routing, file operations, drops, drags out and folder-tree item
                       classes, which use both
  viewer/window        the main window
  viewer/app, viewer/metadata/panel
                       the process entry and AppContext, over everything; the metadata panel
                       and dialog, which work on the whole window's state

The editor's folders, which build on the platform layer alone, from the bottom:

  editor/base          the log, the crash reports, the switches, languages, settings, paths
  editor/document      the image routines, the document with its annotations, edits and
                       history, the annotation renderer with its emoji cache, the codecs,
                       the clipboard copy and the kept documents
  editor/session, editor/ui/kit
                       the viewer session's link; the UI kit (theme, drawing, fonts, tooltip,
                       icons, dialog texts) every window draws with
  editor/ui/emoji      the emoji table and the picker the toolbar opens
  editor/ui/canvas, editor/ui/toolbar, editor/ui/dialogs
                       the canvas, the toolbar with its property bar, the resize and new-image
                       dialogs: the window's parts, which tell it of their events through
                       their listener interfaces
  editor/ui            the editor window with its title bar and panels
  editor/ui/output     Save, Save As and Print, the window's commands that write it out
  editor/app           the process entry, the command line and the host application that opens
                       the windows, over everything

Includes of a folder that is not in the order, and product files in such a folder, fail: a
new subsystem takes its place here first. The viewer, the editor and the plug-ins never
include each other.

Crossings that are known and still to be mended are listed, one `file: header` a line, in
scripts/layer_crossings.txt; each listed one passes, a new one fails, and a listed one that is
gone fails too, so the list only ever shrinks.

Qt: only the platform layer, the benchmarks, the platform layer's tests and the test harness
include Qt headers.

Files: the browser and the shell items (viewer/browser, viewer/shellitems) reach files only
through the platform layer's shell functions, so that a stalled mount holds the worker, never
the window: no POSIX file
call, no <dirent.h>, <sys/stat.h>, <fcntl.h> or <filesystem>, no std::filesystem or file
streams.

Usage: check_layers.py [SOURCE_ROOT]"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".inl", ".c", ".cc", ".cpp", ".cxx", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# (rank, folder); folders of one rank may include each other.
ORDER = [
    (0, "platform"), (0, "platform/shellreg"), (0, "platform/ocr"), (0, "archive"),
    (1, "core"),
    (2, "viewer/foundation"), (2, "shell"),
    (3, "viewer/metadata"), (3, "viewer/metadata/read"), (3, "viewer/metadata/edit"), (3, "viewer/metadata/sideinfo"), (3, "viewer/metadata/backup"), (3, "viewer/metadata/pipeline"), (3, "viewer/metadata/xmptext"), (3, "viewer/metadata/rating"), (3, "viewer/metadata/transplant"),
    (4, "viewer/filelist"),
    (5, "viewer/engine"), (5, "viewer/render"),
    (6, "viewer/views"),
    (7, "viewer/shellitems"),
    (8, "viewer/output"), (8, "viewer/integration"), (8, "viewer/explorer"), (8, "viewer/desktop"),
    (9, "viewer/region"), (9, "viewer/browser"),
    (10, "viewer/options"),
    (11, "viewer/commands"), (11, "viewer/explorer/commands"), (11, "viewer/explorer/dnd"),
    (11, "viewer/explorer/treeops"),
    (12, "viewer/window"),
    (13, "viewer/app"), (13, "viewer/metadata/panel"),
    # The editor, over the platform layer: its ranks order only its own folders.
    (2, "editor/base"),
    (3, "editor/document"),
    (4, "editor/session"), (4, "editor/ui/kit"),
    (5, "editor/ui/emoji"),
    (6, "editor/ui/canvas"), (6, "editor/ui/toolbar"), (6, "editor/ui/dialogs"),
    (7, "editor/ui"),
    (8, "editor/ui/output"),
    (9, "editor/app"),
]
RANK = dict((folder, rank) for rank, folder in ORDER)
# The programs built apart from one another: none includes another's folders.
PROGRAMS = ("viewer", "editor", "shell")
# Top folders of the tree whose includes are not held to the order.
FREE = ("tests", "bench")
# Top folders that hold no product code (their headers are never included).
NOT_CODE = ("cmake", "docs", "resources", "scripts", "build")

# Where Qt may be included: the platform layer, the benchmarks, the platform layer's tests
# (they inject native input) and the test harness that starts the toolkit.
QT_ALLOWED = ("platform/", "bench/", "tests/platform/", "tests/support/")
QT_HEADER = re.compile(r"^(Q|qt)")

CROSSINGS_FILE = "scripts/layer_crossings.txt"

# The browser's folder and its shell items, which reach files only through the platform layer.
FILE_CALLS_REFUSED = ("viewer/browser/", "viewer/shellitems/")
FILE_HEADERS = ("dirent.h", "sys/stat.h", "fcntl.h", "filesystem", "fstream", "sys/statfs.h", "sys/vfs.h")
FILE_CALL = re.compile(
    r"(?<![\w.>])(?:::\s*)?(open|openat|open64|creat|stat|lstat|fstat|fstatat|statx|access|faccessat|opendir|"
    r"fdopendir|readdir|closedir|scandir|getdents64|readlink|realpath|unlink|unlinkat|rename|renameat|mkdir|"
    r"rmdir|fopen|freopen|truncate|utimensat)\s*\(|std::filesystem|std::[io]?fstream|\bQDir\b|\bQFile\b")


def source_files(root):
    for folder, dirs, files in os.walk(root):
        # Hidden folders and build trees (a folder holding a CMakeCache.txt) are not sources.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def folder_of(path):
    """The ordered folder that holds `path`, or None."""
    best = None
    for folder in RANK:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def program_of(folder):
    return folder.split("/")[0] if folder.split("/")[0] in PROGRAMS else None


def read_crossings(root):
    path = os.path.join(root, CROSSINGS_FILE)
    listed = set()
    if not os.path.exists(path):
        return listed
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                listed.add(line)
    return listed


def crossing(rel, target, root):
    """Why `rel` may not include `target`, or None when it may."""
    top = rel.split("/")[0]
    if top in FREE:
        return None
    source = folder_of(rel)
    if source is None:
        if top in NOT_CODE or "/" not in rel:
            return None
        return f"{rel} lies in a folder that is not in the folder order"
    # Only headers of the tree are held to the order; system and library headers are not.
    dest = folder_of(target)
    if dest is None:
        first = target.split("/")[0]
        if "/" in target and (first in PROGRAMS or first in ("platform", "core", "archive")):
            return f"includes {target}, of a folder that is not in the folder order"
        return None
    if source == "archive" and dest != "archive":
        return f"VrellZipLib includes {target}: it builds on nothing of ours but its own folders"
    if program_of(source) and program_of(dest) and program_of(source) != program_of(dest):
        return f"{source} includes {target}, of another program"
    if RANK[dest] > RANK[source]:
        return f"{source} includes {target}, of {dest} above it"
    return None


def problems(root):
    listed = read_crossings(root)
    seen = set()
    found = []
    for rel, path in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    code = line.split("//")[0]
                    call = FILE_CALL.search(code) if rel.startswith(FILE_CALLS_REFUSED) else None
                    if call:
                        found.append(f"{rel}:{number}: calls {call.group(1) or call.group(0)}: the browser reaches "
                                     "files only through the platform layer's shell functions")
                    continue
                bracket, target = m.groups()
                why = crossing(rel, target, root)
                if why:
                    key = f"{rel}: {target}"
                    if key in listed:
                        seen.add(key)
                    else:
                        found.append(f"{rel}:{number}: {why}")
                if rel.startswith(FILE_CALLS_REFUSED) and target in FILE_HEADERS:
                    found.append(f"{rel}:{number}: includes <{target}>: the browser reaches files only "
                                 "through the platform layer's shell functions")
                if bracket == "<" and QT_HEADER.match(target) and not rel.startswith(QT_ALLOWED):
                    found.append(f"{rel}:{number}: includes the Qt header <{target}> outside " + ", ".join(QT_ALLOWED))
    for key in sorted(listed - seen):
        found.append(f"{CROSSINGS_FILE}: '{key}' is mended or gone: take it off the list")
    return found, len(seen)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found, known = problems(root)
    for p in found:
        print(p)
    if found:
        print(f"layer check FAILED: {len(found)} problem(s)")
        return 1
    print(f"layer check: every include keeps the folder order ({known} listed crossing(s) still to mend), "
          "and Qt stays in the platform layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
