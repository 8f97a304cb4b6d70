#!/usr/bin/env python3
"""Fails when an include points up a layer.

The program is built in layers, each folder including only the folders below it:

  application: general -> pdflib -> pdfedit -> rebrand -> app, with cli beside app
  core library: base -> fonts -> content -> textout -> document -> exports*.cpp

A file may include its own folder and the folders below it. Between the two stacks: the core
library may use general/ (support code), and its exports alone the one header both sides share,
pdflib/dynapdf_abi.h (the layers below them speak only the library's own types); the application reaches the core library only by loading it, except the
command line, which numbers link annotations with the library's own code. Nothing but app/
includes Qt Widgets.

Usage: check_layers.py [SOURCE_DIR]   (default: the folder above this script)
       check_layers.py --self-test       (the check finds what it must, in a made-up tree)
"""

import os
import re
import sys
import tempfile

APPLICATION = {"general": 0, "pdflib": 1, "pdfedit": 2, "rebrand": 3, "app": 4, "cli": 4}
CORE = {"base": 0, "fonts": 1, "content": 2, "textout": 3, "document": 4, "exports": 5}
SHARED_ABI_HEADER = "pdflib/dynapdf_abi.h"
# Folders outside the core library that may include it, and why.
CORE_USERS = {"cli": "make-package numbers link annotations as the library does"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative_path):
    """(stack, folder, rank) of a source file, or None for files outside both stacks."""
    parts = relative_path.split("/")
    if parts[0] == "pdfcore":
        if len(parts) == 2:
            if re.fullmatch(r"exports[^/]*\.cpp", parts[1]):
                return ("core", "exports", CORE["exports"])
            return ("core", "pdfcore", None)  # a file of no layer
        return ("core", parts[1], CORE.get(parts[1]))
    if parts[0] in APPLICATION:
        return ("application", parts[0], APPLICATION[parts[0]])
    return None


def source_files(root):
    for top in list(APPLICATION) + ["pdfcore"]:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, including, target):
    """The project file an include names (relative to root), or None for system headers."""
    candidates = [os.path.join(os.path.dirname(including), target), os.path.join("pdfcore", target)]
    candidates += [os.path.join(folder, target) for folder in APPLICATION]
    for candidate in candidates:
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def qt_widgets_headers():
    for folder in ("/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/qt6/QtWidgets"):
        if os.path.isdir(folder):
            return set(os.listdir(folder))
    return set()


def check_include(source, target, widgets):
    """Why including `target` (a project file or a <system> name) from `source` is wrong."""
    stack, folder, rank = layer_of(source)
    if target.startswith("<"):
        name = target[1:-1]
        if folder != "app" and (name.startswith("QtWidgets/") or name in widgets):
            return "Qt Widgets belong to app/ alone"
        if stack == "core" and os.path.basename(name) == os.path.basename(SHARED_ABI_HEADER):
            return abi_header_fault(folder)
        return None
    included = layer_of(target)
    if included is None:
        return None
    to_stack, to_folder, to_rank = included
    if rank is None:
        return "%s/ is not a layer of the core library (%s)" % (folder, ", ".join(CORE))
    if stack != to_stack:
        if stack == "core":
            if target == SHARED_ABI_HEADER:
                return abi_header_fault(folder)
            if to_folder == "general":
                return None
            return "the core library sees the application only through general/ and %s" % (
                SHARED_ABI_HEADER)
        if folder in CORE_USERS:
            return None
        return "%s/ reaches the core library only by loading it through pdflib/" % folder
    if to_rank is None:
        return "%s is in no layer" % target
    if to_rank > rank:
        return "%s/ is above %s/" % (to_folder, folder)
    if to_rank == rank and to_folder != folder:
        return "%s/ and %s/ stand side by side and include neither the other" % (to_folder, folder)
    return None


def abi_header_fault(folder):
    """Why a file of the core library's `folder` may not include the shared header, or None."""
    if folder == "exports":
        return None
    return "only the exports turn the library's records into those of %s" % SHARED_ABI_HEADER


def faults_in(root, widgets):
    """(faults, number of includes checked) of the tree at root."""
    faults = []
    checked = 0
    for source in source_files(root):
        if layer_of(source)[2] is None:
            faults.append("%s: is in no layer of the core library (%s)" % (source, ", ".join(CORE)))
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                checked += 1
                if match.group(1) == "<":
                    target = "<%s>" % match.group(2)
                else:
                    target = resolve(root, source, match.group(2))
                    if target is None:
                        continue
                why = check_include(source, target, widgets)
                if why:
                    faults.append("%s:%d: includes %s: %s" % (source, number, match.group(2), why))
    return faults, checked


# A made-up tree: each file with the includes it has, and whether each one must be reported.
SELF_TEST_TREE = {
    "general/Support.h": [("<string>", False)],
    "pdflib/dynapdf_abi.h": [],
    "pdflib/TPDF.h": [('"Support.h"', False), ('"dynapdf_abi.h"', False)],
    "pdfedit/engine.h": [('"TPDF.h"', False), ('"Run.h"', True), ('"base/errors.h"', True)],
    "rebrand/Run.h": [('"engine.h"', False), ("<QWidget>", True), ("<QtWidgets/QLabel>", True)],
    "app/Window.h": [('"Run.h"', False), ("<QWidget>", False), ('"commands.h"', True)],
    "cli/commands.h": [('"Run.h"', False), ('"document/links.h"', False), ('"Window.h"', True)],
    "pdfcore/base/errors.h": [('"dynapdf_abi.h"', True), ('"fonts/font.h"', True)],
    "pdfcore/fonts/font.h": [('"base/errors.h"', False), ('"TPDF.h"', True)],
    "pdfcore/content/content.h": [('"fonts/font.h"', False), ('"textout/output.h"', True)],
    "pdfcore/textout/output.h": [('"Support.h"', False), ('"document/links.h"', True)],
    "pdfcore/document/links.h": [('"content/content.h"', False), ('"textout/output.h"', False),
                                 ("<dynapdf_abi.h>", True)],
    "pdfcore/exports.cpp": [('"document/links.h"', False), ('"dynapdf_abi.h"', False)],
    "pdfcore/exports_text.cpp": [("<dynapdf_abi.h>", False)],
    "pdfcore/helpers.h": [],
}


def self_test():
    with tempfile.TemporaryDirectory() as root:
        expected = set()
        for path, includes in SELF_TEST_TREE.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                for number, (include, wrong) in enumerate(includes, 1):
                    out.write("#include %s\n" % include)
                    if wrong:
                        expected.add("%s:%d" % (path, number))
        expected.add("pdfcore/helpers.h")
        faults, _ = faults_in(root, {"QWidget", "QLabel"})
        found = {fault.split(": ", 1)[0] for fault in faults}
        for place in sorted(expected - found):
            print("not reported: %s" % place)
        for place in sorted(found - expected):
            print("reported wrongly: %s" % place)
        if found != expected:
            return 1
    print("every upward include of the made-up tree is reported, and nothing else")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    faults, checked = faults_in(root, qt_widgets_headers())
    for fault in faults:
        print(fault)
    if faults:
        print("%d includes point up a layer" % len(faults))
        return 1
    print("%d includes checked, each points down a layer or stays in its own" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
