"""What the self-tests of the tree checks in scripts/ share: a copy of the source tree that the
cases change, the check run on it, and the verdict on each case."""
import os
import shutil
import subprocess
import sys
import tempfile
from contextlib import contextmanager


def ignore(folder, names):
    # Hidden folders and build trees (a folder holding a CMakeCache.txt) are not sources.
    return [n for n in names if n.startswith(".") or os.path.exists(os.path.join(folder, n, "CMakeCache.txt"))]


def run(check, tree, *args):
    """The check's exit code and its whole output over `tree`."""
    result = subprocess.run([sys.executable, check, *args, tree], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class Verdicts:
    """Counts the cases that failed and prints a line for each case."""

    def __init__(self):
        self.failures = 0

    def judge(self, name, code, out, want_code, want_text):
        if code != want_code or want_text not in out:
            self.failures += 1
            print(f"FAIL {name}: exit {code} (want {want_code}), output:\n{out}")
        else:
            print(f"ok   {name}")

    def exit(self):
        sys.exit(1 if self.failures else 0)


@contextmanager
def copy_of_tree(source, check, prefix, *args):
    """A copy of `source` under a temporary folder, with the check already run on it as it is
    (which must pass); yields the copy's path and the verdicts."""
    verdicts = Verdicts()
    with tempfile.TemporaryDirectory(prefix=prefix) as top:
        tree = os.path.join(top, "src")
        shutil.copytree(source, tree, ignore=ignore)
        code, out = run(check, tree, *args)
        if code != 0:
            verdicts.failures += 1
            print(f"FAIL the tree as it is: exit {code}\n{out}")
        yield tree, verdicts
