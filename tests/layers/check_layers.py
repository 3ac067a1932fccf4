#!/usr/bin/env python3
"""The include lines of every source against the layers of docs/architecture.md.

Each folder may include headers of the folders, and of the Qt modules, that
its row of the table names in the "may include" column (a header named
there by its path allows that header alone); a Qt module counts as included
wherever a header of ours that includes it is. Jobs (a header and its
source are one job) must not include each other in a cycle that runs
through a header's own includes: such a header cannot be had without the
job that includes it back (two sources that use each other's headers are
two peers, as the framework's application and its frames are).

  check_layers.py ROOT QT_INCLUDE_DIR
"""
import os
import re
import sys

QT_MODULES = {"Qt Core": "QtCore", "Qt Gui": "QtGui", "Qt Widgets": "QtWidgets", "Qt D-Bus": "QtDBus"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def read_table(root):
    """{folder: (folders, headers, qt modules)} from the table's rows."""
    rules = {}
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as doc:
        for row in doc:
            cells = [c.strip() for c in row.strip().strip("|").split("|")]
            m = re.fullmatch(r"`(\w+)/`", cells[0]) if len(cells) >= 4 else None
            if not m:
                continue
            allowed = cells[-1]
            folders, headers = set(), set()
            for name in re.findall(r"`([^`]+)`", allowed):
                (headers if name.endswith(".h") else folders).add(name.rstrip("/"))
            modules = {mod for words, mod in QT_MODULES.items() if words in allowed}
            rules[m.group(1)] = (folders, headers, modules)
    return rules


def sources(root, folder):
    for base, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith((".h", ".cpp", ".xpm")):
                yield os.path.relpath(os.path.join(base, name), root)


def main():
    root, qt_dir = sys.argv[1], sys.argv[2]
    rules = read_table(root)
    if not rules:
        print("check_layers: no table of layers in docs/architecture.md")
        return 1

    def qt_module(header):
        for mod in QT_MODULES.values():
            if os.path.isfile(os.path.join(qt_dir, mod, header)):
                return mod
        return None

    includes = {}  # file -> [(quoted, name)]
    for folder in rules:
        for path in sources(root, folder):
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                includes[path] = INCLUDE.findall(f.read())

    def resolve(path, name):
        """The file of ours a quoted include names, or None."""
        for candidate in (os.path.join(os.path.dirname(path), name), name):
            candidate = os.path.normpath(candidate)
            if candidate in includes:
                return candidate
        return None

    faults = []
    for path, incs in includes.items():
        folder = path.split(os.sep)[0]
        allowed_folders, allowed_headers, _ = rules[folder]
        for quote, name in incs:
            if quote != '"' or name.endswith(".moc"):
                continue
            target = resolve(path, name)
            if target is None:
                faults.append(f"{path}: includes {name}, which is no file of the layers")
                continue
            into = target.split(os.sep)[0]
            if into != folder and into not in allowed_folders and target not in allowed_headers:
                faults.append(f"{path}: includes {target}, but {folder}/ may not include {into}/")

    # The Qt modules a file reaches through the headers of ours it includes.
    reached = {}

    def modules_of(path, seen):
        if path in reached:
            return reached[path]
        if path in seen:
            return set()
        seen.add(path)
        mods = set()
        for quote, name in includes[path]:
            if quote == "<":
                mod = qt_module(name)
                if mod:
                    mods.add(mod)
            else:
                target = resolve(path, name)
                if target:
                    mods |= modules_of(target, seen)
        reached[path] = mods
        return mods

    for path in includes:
        folder = path.split(os.sep)[0]
        for mod in sorted(modules_of(path, set()) - rules[folder][2]):
            faults.append(f"{path}: reaches {mod}, which {folder}/ may not include")

    # Cycles between jobs: a header and its source are one job.
    def job(path):
        return os.path.splitext(path)[0]

    edges = {}  # job -> {job it includes: whether a header of it does}
    for path, incs in includes.items():
        for quote, name in incs:
            target = resolve(path, name) if quote == '"' else None
            if target and job(target) != job(path):
                to = edges.setdefault(job(path), {})
                to[job(target)] = to.get(job(target), False) or path.endswith(".h")
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, {})):
            if state.get(nxt) == 1:
                cycle = stack[stack.index(nxt):] + [nxt]
                if any(edges[a][b] for a, b in zip(cycle, cycle[1:])):
                    faults.append("include cycle through a header: " + " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node)

    for fault in faults:
        print(fault)
    print(f"check_layers: {len(includes)} files of {len(rules)} folders, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
