#!/usr/bin/env python3
"""The switches page: docs/switches.md made from the hook tables, and the check that keeps it so.

Every environment variable the product reads is a row of its layer's hook table (the `kHooks`
array of platform/sys/hooks.cpp, archive/common/hooks.cpp, core/base/hooks.cpp,
viewer/foundation/hooks.cpp and editor/base/hooks.cpp: the variable, its values, its kind, the files that read it and what
it does). The variables only the scripts, the benchmarks and the test programs read are the
tables below. The page is written from those tables alone.

The check (--check) fails
  - when docs/switches.md differs from what this script writes;
  - when a `PELLAVO_` name appears in the sources (C and C++ files, shell and Python scripts of
    every folder, `$ENV{...}` of the CMake files) and in no table;
  - when product code (platform/, archive/, core/, viewer/, editor/) outside the hook modules names a
    switch in a string: every read (and write) goes through its layer's module;
  - when a row's readers are wrong: each file a row names must use that hook (its enum name,
    qualified by its layer's namespace), and each product file that uses a hook must be named.

Usage: gen_switches.py [--check] [SOURCE_ROOT]"""
import os
import re
import sys

# The hook modules, from the bottom layer up: (table source, header with the enum, the enum's
# qualified form in a caller, the layer's name in the page).
MODULES = [
    ("platform/sys/hooks.cpp", "platform/sys/hooks.h", "plat::Hook::"),
    ("archive/common/hooks.cpp", "archive/common/hooks.h", "vrellarc::Hook::"),
    ("core/base/hooks.cpp", "core/base/hooks.h", "vrellcore::Hook::"),
    ("viewer/foundation/hooks.cpp", "viewer/foundation/hooks.h", "foundation::Hook::"),
    ("editor/base/hooks.cpp", "editor/base/hooks.h", "editorhooks::Hook::"),
]
# Callers that use a hook through a helper of its module rather than by its enum name.
HELPERS = {"plat::Hook::TestHooks": ("plat::TestHooksOn",)}

PRODUCT_DIRS = ("platform", "archive", "core", "viewer", "editor")
SCANNED_SUFFIXES = (".h", ".hh", ".hpp", ".inl", ".c", ".cc", ".cpp", ".cxx", ".sh", ".py")
SKIPPED_DIRS = {".git", "build", "node_modules"}

# The variables read by the scripts and the test programs, not by the product:
# (name, read by, what it does).
BUILD_SWITCHES = [
    ("PELLAVO_BUILD_DIR", "`scripts/setup.sh`, `scripts/build.sh`, `scripts/test.sh`",
     "The build folder (default `build/`)."),
    ("PELLAVO_BUILD_TYPE", "`scripts/build.sh`", "The CMake build type (default `RelWithDebInfo`)."),
    ("PELLAVO_FUZZ", "`scripts/deps.sh`", "`1` also installs clang for the libFuzzer targets (`bench/fuzz/run.sh`)."),
    ("PELLAVO_BENCH_VIPS", "`scripts/deps.sh`",
     "`1` also installs libvips-tools for the thumbnail benchmark's comparison (`bench/thumbs/run.sh`)."),
    ("PELLAVO_BENCH_ARCHIVES", "`scripts/deps.sh`",
     "`1` also installs unalz and unar for the archive benchmarks' comparisons."),
    ("PELLAVO_BENCH_FFMPEG", "`scripts/deps.sh`",
     "`1` also installs ffmpeg for the animation benchmark's comparison (`bench/anim_stream`)."),
    ("PELLAVO_BIN_DIR", "the GoogleTest suites",
     "Where the tests find the programs (set by CTest to `<build>/bin`)."),
    ("PELLAVO_FAKE_EDITOR_SCRIPT", "`pellavo-fake-editor` (tests/integration/fake_editor)",
     "The `;`-separated steps the fake editor runs after its checks (first line only): `open`, `save[:invert]`, "
     "`wait-peph:MS`, `close`, `error:N`, `exit:N`, `crash`, `hold:MS`, `foreign-open`."),
    ("PELLAVO_FAKE_EDITOR_LOG", "`pellavo-fake-editor` (tests/integration/fake_editor)",
     "The file the fake editor appends its JSON event lines to (`start`, `section`, `reply`, `peph`, `refused`, "
     "`foreign`, `exit`)."),
    ("PELLAVO_KEEP_TEST_DIR", "the GoogleTest suites",
     "Any value keeps the test process's private root folder (`/tmp/pellavo-test-…`, its HOME and XDG "
     "folders) when the process ends."),
]
# The variables a test program sets for a child of its own (itself again, or a helper).
CHILD_MARKERS = [
    "PELLAVO_FL_CHILD", "PELLAVO_FL_RESULT", "PELLAVO_WINTEST_PEER", "PELLAVO_WINTEST_PROBE",
    "PELLAVO_WINTEST_RUNTIME", "PELLAVO_HELPER_STDERR", "PELLAVO_SVG_FONTS_FRESH", "PELLAVO_BROWSER_CHILD",
]
# Names of the build that no program reads from the environment.
BUILD_NAMES = ["PELLAVO_SOURCE_DIR", "PELLAVO_MIME_GLOBS", "PELLAVO_TSAN", "PELLAVO_RELEASE", "PELLAVO_UPDATE_BASE",
               "PELLAVO_UPDATE_KEYS", "PELLAVO_UPDATE_DEFS", "PELLAVO_VERSION_MAJOR", "PELLAVO_VERSION_MINOR",
               "PELLAVO_VERSION_PATCH", "PELLAVO_THUMBNAIL_BUILD", "PELLAVO_COPYRIGHT", "PELLAVO_HOMEPAGE",
               "PELLAVO_VERSION_TEXT", "PELLAVO_FAKE_EDITOR"]

# Command-line requests of the programs that only tests make.
COMMAND_LINE_REQUESTS = [
    ("Pellavo /testmsg CLASS N [WPARAM [LPARAM]]",
     "Sends `WM_APP`+N with WPARAM and LPARAM (decimal, signed 64-bit; 0 when left off) as a test record (\"PTQX\") to the "
     "running window of CLASS (\"PellavoStd\", \"PellavoBrowser\", ...) with `SendMessageTimeoutW` (2000 ms). "
     "Exits 0 when the window took it, 1 when there is no such window or it did not, 2 without "
     "`PELLAVO_TEST_HOOKS`=1 or with malformed arguments; it opens no window and hands nothing over. "
     "The receiving window needs the test hooks on as well."),
]

KINDS = {"UserSwitch": "user switch", "TestHook": "test hook", "FaultHook": "fault hook"}

STRING = r'"(?:[^"\\\n]|\\.)*"'
STRINGS = r"(?:%s\s*)+" % STRING
ROW = re.compile(r"\{\s*(%s),\s*(%s),\s*HookKind::(\w+),\s*(%s),\s*(%s)\}" % (STRINGS, STRINGS, STRINGS, STRINGS))
ENUM = re.compile(r"enum\s+class\s+Hook\s*\{([^}]*)\}")
NAME = re.compile(r"\b(PELLAVO_[A-Z0-9_]+)")
PRODUCT_LITERAL = re.compile(r'"((?:PELLAVO|XQ)_[A-Z0-9_]+)"')
CMAKE_ENV = re.compile(r"\$ENV\{(PELLAVO_[A-Z0-9_]+)\}")


def unquote(literals):
    """The text of adjacent C string literals (the escapes the tables use: \\" and \\\\)."""
    out = []
    for lit in re.findall(STRING, literals):
        out.append(re.sub(r"\\(.)", r"\1", lit[1:-1]))
    return "".join(out)


def strip_comments(text):
    """C and C++ text without its comments, strings kept (their line breaks too)."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)

    def repl(m):
        s = m.group(0)
        if s.startswith("/"):
            return "\n" * s.count("\n")
        return s

    return pattern.sub(repl, text)


class Row:
    def __init__(self, module, enum, name, values, kind, readers, text):
        self.module, self.enum, self.name, self.values = module, enum, name, values
        self.kind, self.readers, self.text = kind, readers, text


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def load_tables(root, errors):
    rows = []
    for source, header, qualifier in MODULES:
        src, hdr = os.path.join(root, source), os.path.join(root, header)
        if not os.path.exists(src):
            continue
        found = ROW.findall(strip_comments(read(src)))
        m = ENUM.search(strip_comments(read(hdr))) if os.path.exists(hdr) else None
        enums = [e.strip() for e in m.group(1).split(",") if e.strip()] if m else []
        if enums and enums[-1] == "Count":
            enums.pop()
        if len(enums) != len(found):
            errors.append("%s: %d table rows, but %s names %d hooks" % (source, len(found), header, len(enums)))
            continue
        for enum, (name, values, kind, readers, text) in zip(enums, found):
            if kind not in KINDS:
                errors.append("%s: %s: unknown kind HookKind::%s" % (source, unquote(name), kind))
                continue
            rows.append(Row(source, qualifier + enum, unquote(name), unquote(values), kind,
                            [r.strip() for r in unquote(readers).split(",") if r.strip()], unquote(text)))
    return rows


def cell(text):
    return text.replace("|", "\\|")


def readers_cell(row):
    return ", ".join("`%s`" % r for r in row.readers)


def render(rows):
    users = [r for r in rows if r.kind == "UserSwitch"]
    tests = [r for r in rows if r.kind != "UserSwitch"]
    out = []
    w = out.append
    w("# Environment switches")
    w("")
    w("<!-- Made by scripts/gen_switches.py from the hook tables (platform/sys/hooks.cpp,")
    w("     core/base/hooks.cpp, viewer/foundation/hooks.cpp, editor/base/hooks.cpp) and its own tables:")
    w("     edit those, then run")
    w("     `python3 scripts/gen_switches.py`. -->")
    w("")
    w("Every environment variable the programs read to change what they do. Each is read once, as")
    w("the program (or the subsystem) starts, unless said otherwise. A value outside the range given")
    w("is ignored, as if the variable were unset. Numbers are plain decimal digits.")
    w("")
    w("## For users")
    w("")
    w("| Switch | Values | What it does | Used by |")
    w("|---|---|---|---|")
    for r in users:
        w("| `%s` | %s | %s | %s |" % (r.name, cell(r.values), cell(r.text), readers_cell(r)))
    w("")
    w("## For tests and fault finding")
    w("")
    w("These make the program wait, fail or answer on purpose, so that a test can reach a state that")
    w("is otherwise a matter of timing. None of them is meant for everyday use. A test hook makes the")
    w("program wait or answer; a fault hook makes it fail.")
    w("")
    w("| Switch | Values | What it does | Kind | Used by |")
    w("|---|---|---|---|---|")
    for r in tests:
        w("| `%s` | %s | %s | %s | %s |" % (r.name, cell(r.values), cell(r.text), KINDS[r.kind], readers_cell(r)))
    w("")
    w("## For the build and the test programs")
    w("")
    w("| Switch | Read by | What it does |")
    w("|---|---|---|")
    for name, readers, text in BUILD_SWITCHES:
        w("| `%s` | %s | %s |" % (name, readers, cell(text)))
    w("")
    markers = ["`%s`" % n for n in CHILD_MARKERS]
    w("Some test programs start themselves (or a helper) again as a child and tell it so through")
    w("variables of their own: %s and %s. They are no switches: only those tests set them." %
      (", ".join(markers[:-1]), markers[-1]))
    w("")
    w("The test programs of the languages are built with the compile definition `PELLAVO_SOURCE_DIR`")
    w("(the source tree), which is no environment variable.")
    w("")
    w("The CMake cache variable `PELLAVO_MIME_GLOBS` (default `/usr/share/mime/globs2`) names the")
    w("glob table the desktop entry's MIME types are made from.")
    w("")
    w("The CMake option `PELLAVO_TSAN` (default `OFF`, not used by CI) builds every target with")
    w("ThreadSanitizer (`-fsanitize=thread`), for finding data races. Every object changes, so give")
    w("it a build folder of its own:")
    w("")
    w("    cmake -S . -B build-tsan -G Ninja -DPELLAVO_TSAN=ON")
    w("    cmake --build build-tsan --parallel 6 --target engine_tests window_tests commands_tests")
    w("    cd build-tsan && QT_QPA_PLATFORM=offscreen ctest -R 'Engine|Zoom|Preload' --output-on-failure")
    w("")
    w("CTest hands the suites `TSAN_OPTIONS` with the suppressions of `scripts/tsan.supp`, which")
    w("silence reports that lie wholly in third-party libraries. A suite run by hand needs the same:")
    w("`TSAN_OPTIONS=suppressions=$PWD/scripts/tsan.supp build-tsan/tests/engine_tests`.")
    w("")
    w("The update service is set at build time: the CMake cache variables `PELLAVO_UPDATE_BASE` (its")
    w("scheme and host, default empty: no service) and `PELLAVO_UPDATE_KEYS` (the trusted Ed25519 public")
    w("keys of update signatures, 64 hex digits of a raw key each, separated by `;`; default empty: every")
    w("update file is refused). The CMake option `PELLAVO_RELEASE` (default `OFF`) compiles out")
    w("`PELLAVO_TEST_UPDATE_BASE` and `PELLAVO_TEST_UPDATE_KEY`. The version number and file version")
    w("come from the project version (`PELLAVO_VERSION_MAJOR`, `_MINOR`, `_PATCH` compile definitions).")
    w("The about box's copyright notice and web address are the cache variables `PELLAVO_COPYRIGHT` and")
    w("`PELLAVO_HOMEPAGE` (empty keeps the built-in ones).")
    w("")
    w("## Command-line requests for tests")
    w("")
    w("| Request | What it does |")
    w("|---|---|")
    for request, text in COMMAND_LINE_REQUESTS:
        w("| `%s` | %s |" % (request, cell(text)))
    return "\n".join(out) + "\n"


def walk(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = sorted(d for d in dirnames
                             if d not in SKIPPED_DIRS and not (rel_dir == "." and d.startswith("build")))
        for fn in sorted(filenames):
            rel = os.path.normpath(os.path.join(rel_dir, fn)).replace(os.sep, "/")
            yield rel, os.path.join(dirpath, fn)


def check(root, rows, errors):
    known = {r.name for r in rows} | {n for n, _, _ in BUILD_SWITCHES} | set(CHILD_MARKERS) | set(BUILD_NAMES)
    modules = {m for pair in MODULES for m in pair[:2]}
    self_path = "scripts/gen_switches.py"
    by_enum = {r.enum: r for r in rows}
    users = {}  # enum -> product files that use it
    for rel, path in walk(root):
        is_cmake = rel.endswith("CMakeLists.txt") or rel.endswith(".cmake")
        is_ci = rel == ".ci/run"
        if not (rel.endswith(SCANNED_SUFFIXES) or is_cmake or is_ci) or rel == self_path:
            continue
        try:
            text = read(path)
        except (UnicodeDecodeError, OSError):
            continue
        names = CMAKE_ENV.findall(text) if is_cmake else NAME.findall(text)
        for name in sorted(set(names)):
            if name not in known:
                errors.append("%s: %s is in no table of the switches (docs/switches.md)" % (rel, name))
        product = rel.split("/")[0] in PRODUCT_DIRS and not is_cmake
        if not product or rel in modules:
            continue
        code = strip_comments(text)
        for lineno, line in enumerate(code.split("\n"), 1):
            for name in PRODUCT_LITERAL.findall(line):
                errors.append("%s:%d: \"%s\" is read by name: read it through its layer's hook module" %
                              (rel, lineno, name))
        for enum in by_enum:
            forms = (enum,) + HELPERS.get(enum, ())
            if any(re.search(re.escape(f) + r"\b", code) for f in forms):
                users.setdefault(enum, set()).add(rel)
    for r in rows:
        used = users.get(r.enum, set())
        for reader in r.readers:
            if reader not in used:
                errors.append("%s: %s names %s as a reader, which does not use %s" % (r.module, r.name, reader, r.enum))
        for f in sorted(used - set(r.readers)):
            errors.append("%s: %s uses %s, but the row of %s does not name it" % (r.module, f, r.enum, r.name))


def main(argv):
    args = [a for a in argv[1:] if a != "--check"]
    checking = "--check" in argv[1:]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    errors = []
    rows = load_tables(root, errors)
    seen = set()
    for r in rows:
        if r.name in seen:
            errors.append("%s: %s has two rows" % (r.module, r.name))
        seen.add(r.name)
    page = render(rows)
    doc = os.path.join(root, "docs", "switches.md")
    if checking:
        old = read(doc) if os.path.exists(doc) else ""
        if old != page:
            errors.append("docs/switches.md differs from the hook tables: run python3 scripts/gen_switches.py")
        check(root, rows, errors)
        for e in errors:
            print(e)
        if errors:
            return 1
        print("switches: %d product switches, docs/switches.md up to date" % len(rows))
        return 0
    for e in errors:
        print(e)
    if errors:
        return 1
    with open(doc, "w", encoding="utf-8") as f:
        f.write(page)
    print("wrote docs/switches.md (%d product switches)" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
