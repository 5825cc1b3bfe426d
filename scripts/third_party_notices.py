#!/usr/bin/env python3
"""Writes the notices of the Debian packages that give the programs their libraries.

Usage: third_party_notices.py OUTPUT PROGRAM...

The libraries are the ldd closure of the programs, plus the ones loaded at run time: 7-Zip's
7z.so and libX11, and every library a program loads at its first use (the sonames its
read-only data names for dlopen, platform/sys/lazy_entry.h), each with its own ldd closure.
Each library file is mapped to its package with dpkg -S; each
package's /usr/share/doc/<package>/copyright follows a heading "<package> (<version>)",
in package order. The output is UTF-8 with LF line ends; it is replaced only when it changed.
"""
import os
import re
import subprocess
import sys

RUNTIME_LOADED = ["/usr/lib/p7zip/7z.so"]
RUNTIME_SONAMES = ["libX11.so.6"]
LDD_LINE = re.compile(r"=>\s+(/\S+)|^\s*(/\S+)\s+\(")


def ldd_paths(path):
    try:
        out = subprocess.run(["ldd", path], capture_output=True, text=True, check=False).stdout
    except OSError:
        return []
    found = []
    for line in out.splitlines():
        m = LDD_LINE.search(line)
        if m:
            found.append(m.group(1) or m.group(2))
    return found


SONAME = re.compile(rb"(lib[A-Za-z0-9_+-]+\.so(?:\.[0-9A-Za-z]+)*)\x00")


def loaded_sonames(prog):
    """The sonames the program's read-only data names: the libraries it loads by name."""
    try:
        data = subprocess.run(["objcopy", "-O", "binary", "--only-section=.rodata", prog, "/dev/stdout"],
                              capture_output=True, check=False).stdout
    except OSError:
        return []
    return sorted({m.group(1).decode() for m in SONAME.finditer(data)})


def soname_path(soname):
    out = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, check=False).stdout
    for line in out.splitlines():
        parts = line.strip().split(" => ")
        if len(parts) == 2 and parts[0].split(" ")[0] == soname and "x86-64" in parts[0]:
            return parts[1]
    return None


def candidates(path):
    """The names dpkg may know a file by: as given, resolved, and with /usr added or dropped."""
    names = []
    for p in (path, os.path.realpath(path)):
        names.append(p)
        names.append(p[4:] if p.startswith("/usr/") else "/usr" + p)
    return names


def packages_of(paths):
    """Maps each path to its package, in one dpkg -S call per round of name variants."""
    found = {}
    variants = {p: candidates(p) for p in paths}
    for round_index in range(4):
        asked = {}
        for p, names in variants.items():
            if p not in found and round_index < len(names):
                asked[names[round_index]] = p
        if not asked:
            break
        r = subprocess.run(["dpkg", "-S"] + sorted(asked), capture_output=True, text=True, check=False)
        for line in r.stdout.splitlines():
            if ": " not in line:
                continue
            pkgs, name = line.split(": ", 1)
            if name in asked and asked[name] not in found:
                found[asked[name]] = pkgs.split(",")[0].split(":")[0].strip()
    return found


def versions_of(pkgs):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\\n"] + sorted(pkgs), capture_output=True,
                       text=True, check=False)
    out = {}
    for line in r.stdout.splitlines():
        name, _, version = line.partition(" ")
        out[name] = version
    return out


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    output, programs = argv[1], argv[2:]
    libs = set()
    for prog in programs:
        libs.update(ldd_paths(prog))
    for extra in RUNTIME_LOADED:
        if os.path.exists(extra):
            libs.add(extra)
            libs.update(ldd_paths(extra))
    for soname in RUNTIME_SONAMES:
        p = soname_path(soname)
        if p:
            libs.add(p)
    for prog in programs:
        for soname in loaded_sonames(prog):
            beside = os.path.join(os.path.dirname(os.path.abspath(prog)), soname)
            p = beside if os.path.exists(beside) else soname_path(soname)
            if p:
                libs.add(p)
                libs.update(ldd_paths(p))
    build_dir = os.path.dirname(os.path.abspath(output))
    # The build's own libraries belong to no package.
    outside = [lib for lib in sorted(libs) if not os.path.abspath(lib).startswith(os.path.dirname(build_dir) + os.sep)]
    packages = set(packages_of(outside).values())
    versions = versions_of(packages)
    parts = []
    for pkg in sorted(packages):
        path = "/usr/share/doc/%s/copyright" % pkg
        try:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", errors="replace")
        except OSError:
            text = "(no copyright file at %s)\n" % path
        text = text.replace("\r\n", "\n")
        if not text.endswith("\n"):
            text += "\n"
        parts.append("%s (%s)\n%s\n%s\n" % (pkg, versions.get(pkg, "?"), "=" * 72, text))
    page = "".join(parts)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == page:
                return 0
    except OSError:
        pass
    with open(output + ".tmp", "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    os.replace(output + ".tmp", output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
