#!/usr/bin/env python3
"""Checks who includes whom, as docs/architecture.md draws it.

    python3 scripts/check-layers.py

Every `#include "..."` of the product's folders must name a folder that the including folder
may use; the engine and the entry point include no Qt; only the dialog, the platform's window
side, the preview module, the screenshot hook and the dialog benchmark include Qt Widgets.
(That the preview module links no database client is a test of its own, tests/preview.)
Every folder shares one include root, so the compiler finds a stray include's header: this
check is what keeps the layers. Prints each breach with its file and line and exits 1 when
there is one; ctest runs it."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The folders of our own that each folder may include (besides itself). A folder's own
# headers may also be included by bare name ("Template.h") from inside it.
ALLOWED = {
    "src/platform": {"platform"},
    "src/connection": {"platform"},
    "src/run": {"platform"},
    "src/costing": {"run", "platform"},
    "src/aggregation": {"run", "platform"},
    "src/output": {"run", "connection", "platform"},
    "src/report": {"costing", "aggregation", "output", "run", "connection", "platform"},
    "src/dialog": {"report", "run", "connection", "platform"},
    "src/entry": {"dialog", "run", "platform"},
    "preview": {"platform"},
    "host": {"platform", "sampledb"},
    "tools": {"report", "run", "connection", "platform", "sampledb"},
}
OWN_ROOTS = {"platform", "connection", "run", "costing", "aggregation", "output", "report",
             "dialog", "entry", "sampledb"}
# The platform's database side stays out of the preview module, which links no client.
FORBIDDEN_PREFIXES = {"preview": ("platform/sql/",)}

NO_QT = ("src/connection", "src/run", "src/costing", "src/aggregation", "src/output",
         "src/report", "src/entry")
WIDGETS = re.compile(r'#include <Q(Application|Widget|Dialog|MessageBox|[A-Z][a-z]+(Edit|Box|Button|Widget))\b')
WIDGETS_ALLOWED = ("src/dialog/", "src/platform/ui/", "preview/", "host/screenshot/ScreenshotHook.cpp",
                   "bench/bench_dialog.cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(rel):
    for folder in sorted(ALLOWED, key=len, reverse=True):
        if rel == folder or rel.startswith(folder + "/"):
            return folder
    return None


def sources(folders):
    for top in folders:
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, ROOT)


def include_breaches():
    for rel in sources(("src", "preview", "host", "tools", "bench")):
        layer = layer_of(rel)
        with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, target = m.groups()
                where = f"{rel}:{number}: "
                if kind == "<" and target.startswith("Q"):
                    if layer in NO_QT:
                        yield where + f"{layer} includes no Qt, but this line includes <{target}>"
                    elif WIDGETS.match(line.strip()) and not rel.startswith(WIDGETS_ALLOWED):
                        yield where + f"only the dialog and the preview module include Qt Widgets: <{target}>"
                    continue
                if kind != '"':
                    continue
                if target.startswith("dialog/") and not rel.startswith(("src/dialog/", "src/entry/")):
                    yield where + f"nothing outside src/dialog/ and src/entry/ includes \"{target}\""
                    continue
                if layer is None:
                    continue
                first = target.split("/", 1)[0]
                if "/" not in target or first not in OWN_ROOTS:
                    continue  # a header of the folder itself, or of the tests' support
                if first != layer.split("/")[-1] and first not in ALLOWED[layer]:
                    yield where + f"{layer} may include {sorted(ALLOWED[layer])}, not \"{target}\""
                for prefix in FORBIDDEN_PREFIXES.get(layer, ()):
                    if target.startswith(prefix):
                        yield where + f"{layer} links no database client: \"{target}\""


def main():
    breaches = list(include_breaches())
    for b in breaches:
        print(b)
    if breaches:
        print(f"check-layers: {len(breaches)} breach(es) of docs/architecture.md", file=sys.stderr)
        return 1
    print("check-layers: every include keeps to docs/architecture.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
