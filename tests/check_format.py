#!/usr/bin/env python3
"""Fails when a C++ file of the project drifts from the root .clang-format.

  check_format.py CLANG_FORMAT SOURCE_DIR   checks the tracked C++ files (every C++ file under
                                            SOURCE_DIR when it is not a git checkout)
  check_format.py CLANG_FORMAT --self-test  checks that a drifting file is caught

Other versions of clang-format than the one the files were formatted with lay some code out
differently, so another version is a skip (exit status 77), not a failure.
"""
import os
import re
import subprocess
import sys
import tempfile

REQUIRED_MAJOR = 14
SKIPPED = 77
SUFFIXES = (".cpp", ".h")
# Files that are not ours to format: inputs of tests, kept as their producers wrote them.
EXCLUDED_PREFIXES = ("tests/fixtures/",)


def major_version(clang_format):
    out = subprocess.run([clang_format, "--version"], capture_output=True, text=True).stdout
    match = re.search(r"version (\d+)\.", out)
    return int(match.group(1)) if match else None


def tracked_files(source_dir):
    try:
        out = subprocess.run(["git", "-C", source_dir, "ls-files", "-z"], capture_output=True,
                             check=True).stdout.decode()
        names = [name for name in out.split("\0") if name]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, dirs, files in os.walk(source_dir):
            dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
            names += [os.path.relpath(os.path.join(folder, f), source_dir) for f in files]
    # A tracked file deleted in the working tree is not there to check.
    return sorted(name for name in names
                  if name.endswith(SUFFIXES) and not name.startswith(EXCLUDED_PREFIXES)
                  and os.path.isfile(os.path.join(source_dir, name)))


def drifting(clang_format, source_dir, names):
    """The files clang-format would change, with its first complaint about each."""
    found = []
    for start in range(0, len(names), 50):
        batch = names[start:start + 50]
        run = subprocess.run([clang_format, "--dry-run", "-Werror", "--style=file"] + batch,
                             cwd=source_dir, capture_output=True, text=True)
        if run.returncode == 0:
            continue
        named = [name for name in batch if name + ":" in run.stderr]
        if not named:
            raise RuntimeError("clang-format failed: " + run.stderr)
        found += named
    return found


def self_test(clang_format):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, ".clang-format"), "w") as f:
            f.write("BasedOnStyle: Google\n")
        with open(os.path.join(folder, "tidy.cpp"), "w") as f:
            f.write("int Tidy() { return 1; }\n")
        with open(os.path.join(folder, "drifts.cpp"), "w") as f:
            f.write("int  Drifts( ) {return 1;}\n")
        found = drifting(clang_format, folder, ["drifts.cpp", "tidy.cpp"])
    if found != ["drifts.cpp"]:
        print("self-test: expected only drifts.cpp to drift, got %s" % found)
        return 1
    return 0


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    clang_format, target = argv
    major = major_version(clang_format)
    if major != REQUIRED_MAJOR:
        print("clang-format %d is needed, %s is version %s" % (REQUIRED_MAJOR, clang_format, major))
        return SKIPPED
    if target == "--self-test":
        return self_test(clang_format)
    found = drifting(clang_format, target, tracked_files(target))
    for name in found:
        print("%s: not formatted as .clang-format says; run: clang-format -i %s" % (name, name))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
