#!/usr/bin/env python3
"""Installs the build into a fresh prefix, checks the desktop entry with desktop-file-validate,
and runs the installed Pellavo headless on a generated picture until its log says it was shown.

usage: installed_viewer_test.py BUILD_DIR CMAKE
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def write_png(path, width, height):
    rows = b"".join(b"\x00" + b"".join(bytes([x * 4 % 256, y * 5 % 256, 128]) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def show(prefix, work, picture, shown):
    """Starts the installed viewer on `picture` in a fresh home and waits for the lines `shown`."""
    os.makedirs(work)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "LANG": "C.UTF-8",
           "XDG_DATA_HOME": os.path.join(work, "data"), "XDG_CONFIG_HOME": os.path.join(work, "config"),
           "XDG_CACHE_HOME": os.path.join(work, "cache"), "XDG_RUNTIME_DIR": os.path.join(work, "run"),
           "QT_QPA_PLATFORM": "offscreen", "PELLAVO_PERFLOG": "1"}
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    log_path = os.path.join(env["XDG_DATA_HOME"], "Pellavo/perf.log")
    with open(os.path.join(work, "stderr.txt"), "w") as err:
        viewer = subprocess.Popen([os.path.join(prefix, "bin/Pellavo"), picture], env=env, cwd=work,
                                  stdout=subprocess.DEVNULL, stderr=err)
    try:
        wanted = shown + ["[lang] language=en languages=2"]
        end = time.monotonic() + 30
        log = ""
        while time.monotonic() < end:
            log = read(log_path)
            if all(w in log for w in wanted) or viewer.poll() is not None:
                break
            time.sleep(0.05)
        for w in wanted:
            if w not in log:
                fail("the installed viewer's log lacks %r:\n%s\nstderr:\n%s"
                     % (w, log, read(os.path.join(work, "stderr.txt"))))
        viewer.send_signal(signal.SIGTERM)
        code = viewer.wait(timeout=20)
        if code != 0:
            fail("the installed viewer ended with %d" % code)
    finally:
        if viewer.poll() is None:
            viewer.kill()
            viewer.wait()


def search_path_faults(folder):
    """The ELF files of `folder` whose search path has an entry that is empty or relative: the
    loader reads either against the working folder, wherever the program is started."""
    if not shutil.which("readelf"):
        fail("readelf is missing: install the Debian package binutils")
    faults = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            if f.read(4) != b"\x7fELF":
                continue
        r = subprocess.run(["readelf", "-d", path], capture_output=True, text=True)
        for line in r.stdout.splitlines():
            if "(RUNPATH)" in line or "(RPATH)" in line:
                value = line.split("[", 1)[1].rsplit("]", 1)[0]
                if any(not e.startswith(("/", "$ORIGIN")) for e in value.split(":")):
                    faults.append("%s: %s" % (path, value))
    return faults


def main():
    build, cmake = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="pellavo-install-")
    try:
        prefix = os.path.join(work, "prefix")
        r = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True)
        if r.returncode != 0:
            fail("cmake --install failed:\n" + r.stdout + r.stderr)

        for rel in ["bin/Pellavo", "share/pellavo/Language/en.ini", "share/pellavo/Language/ko.ini",
                    "share/icons/hicolor/scalable/apps/pellavo.svg", "share/applications/pellavo.desktop",
                    "include/vrellzip.h"]:
            if not os.path.isfile(os.path.join(prefix, rel)):
                fail("not installed: " + rel)
        libs = [n for n in os.listdir(os.path.join(prefix, "lib")) if n.startswith("libVrellZipLib.so")]
        if not libs:
            fail("VrellZipLib is not installed in lib/")
        programs = sorted(os.listdir(os.path.join(prefix, "bin")))
        if programs != ["Pellavo", "PellavoEditor", "pellavo-open", "pellavo-svg-render", "pellavo-thumbnailer"]:
            fail("bin/ holds other programs than the viewer, the editor, the file managers' open command, "
                 "the SVG render helper and the thumbnailer host: %s" % programs)

        faults = (search_path_faults(os.path.join(prefix, "bin")) + search_path_faults(os.path.join(prefix, "lib"))
                  + search_path_faults(os.path.join(build, "bin")))
        if faults:
            fail("library search paths with an empty or relative entry:\n" + "\n".join(faults))

        entry = os.path.join(prefix, "share/applications/pellavo.desktop")
        if not shutil.which("desktop-file-validate"):
            fail("desktop-file-validate is missing: install the Debian package desktop-file-utils")
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
            fail("desktop-file-validate:\n" + r.stdout + r.stderr)
        keys = dict(line.split("=", 1) for line in read(entry).splitlines() if "=" in line)
        if keys.get("Exec") != os.path.join(prefix, "bin/Pellavo") + " %F":
            fail("Exec=" + keys.get("Exec", ""))
        expected_types = read(os.path.join(build, "desktop/mime-types.txt")).strip()
        if keys.get("MimeType") != expected_types:
            fail("MimeType differs from the generated list:\n%s\n%s" % (keys.get("MimeType"), expected_types))
        for t in ["image/png", "image/jpeg", "application/zip", "application/x-zstd-compressed-tar"]:
            if t + ";" not in expected_types:
                fail("MimeType lacks " + t)

        # A PNG, and an SVG, which the installed viewer renders through its helper beside it
        # (at the fresh window's size bucket, 1024 x 1024 for its 800 x 800 client).
        for n in range(2):
            os.makedirs(os.path.join(work, "pictures%d" % n))
        png = os.path.join(work, "pictures0", "picture.png")
        write_png(png, 64, 48)
        svg = os.path.join(work, "pictures1", "picture.svg")
        with open(svg, "w") as f:
            f.write("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48'>"
                    "<rect width='64' height='48' fill='#3a7'/></svg>")
        show(prefix, os.path.join(work, "run0"), png, ["[ui] shown idx=0 64x48"])
        # The thumbnailer host finds the plug-in library through its installed search path.
        thumb = os.path.join(work, "thumb.png")
        r = subprocess.run([os.path.join(prefix, "bin/pellavo-thumbnailer"), "-i", png, "-o", thumb, "-s", "32"],
                           cwd=work, capture_output=True, text=True, timeout=60,
                           env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
                                "XDG_CACHE_HOME": os.path.join(work, "thumb-cache")})
        if r.returncode != 0 or read(thumb)[1:4] != "PNG":
            fail("the installed thumbnailer made no thumbnail (%d):\n%s%s" % (r.returncode, r.stdout, r.stderr))
        show(prefix, os.path.join(work, "run1"), svg,
             ["[decode] svg mem 0KB -> 1024x768 (orig 64x48)", "[ui] shown idx=0 1024x768"])
        print("installed viewer showed the pictures")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
