#!/usr/bin/env python3
"""Holds the folder order of README.md's Layout table.

A folder of the program includes only itself and the folders above it in
that table; a folder whose row says no to widgets includes no Qt Widgets
header, not even through a header of the project; no folder of the program,
and no benchmark, includes test code; every include into a folder of the
table names a file; and every folder that holds sources has a row.
Usage: check_include_order.py [source-root]. Prints each breach as
file:line and exits 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cpp')
# Folders that mirror the program or serve the build; they have no row and
# are not read (benchmarks are read only for includes of test code).
UNORDERED = ('tests', 'build', 'deps', 'scripts', 'samples', 'cmake')


def read_table(readme):
    """The rows of the Layout table, top first: (folder, widgets allowed)."""
    with open(readme, encoding='utf-8') as f:
        lines = f.read().splitlines()
    try:
        start = lines.index('## Layout')
    except ValueError:
        sys.exit(f'{readme}: no "## Layout" section')
    header = None
    rows = []
    for line in lines[start + 1:]:
        if line.startswith('## '):
            break
        if not line.startswith('|'):
            if rows:
                break
            continue
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if header is None:
            header = [c.lower() for c in cells]
            if 'folder' not in header or 'widgets' not in header:
                header = None
            continue
        if set(''.join(cells)) <= set('-: '):
            continue
        folder = cells[header.index('folder')].strip('`').rstrip('/')
        widgets = cells[header.index('widgets')].lower()
        if widgets not in ('yes', 'no'):
            sys.exit(f'{readme}: the widgets cell of {folder} is neither yes nor no')
        rows.append((folder, widgets == 'yes'))
    if not rows:
        sys.exit(f'{readme}: the Layout section has no table with folder and widgets columns')
    return rows


def folder_of(path, folders):
    """The longest folder of the table that holds the path, or None."""
    best = None
    for folder in folders:
        if path.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        dirnames[:] = sorted(d for d in dirnames
                             if not d.startswith('.') and not (rel == '.' and d.startswith(UNORDERED)))
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel, name))


def includes(root, path):
    with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
        text = f.read()
    for match in INCLUDE.finditer(text):
        line = text.count('\n', 0, match.start()) + 1
        yield line, match.group(1) == '<', match.group(2)


def resolve(root, path, name):
    """The project file an include names, relative to the root, or None."""
    for candidate in (os.path.join(os.path.dirname(path), name), name):
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    rows = read_table(os.path.join(root, 'README.md'))
    rank = {folder: i for i, (folder, _) in enumerate(rows)}
    widgets_allowed = dict(rows)
    qt_widgets = set()
    for qt in ('/usr/include/x86_64-linux-gnu/qt6/QtWidgets', '/usr/include/qt6/QtWidgets'):
        if os.path.isdir(qt):
            qt_widgets = {n for n in os.listdir(qt) if not n.endswith('.h')}
            break

    files = list(sources(root))
    # What every file includes: project files, and whether a Qt Widgets
    # header is among its own includes.
    graph = {}
    direct_widgets = {}
    breaches = []
    for path in files:
        graph[path] = []
        direct_widgets[path] = None
        for line, angled, name in includes(root, path):
            if angled:
                base = name.split('/')[-1]
                if (name.startswith('QtWidgets/') or base in qt_widgets) and direct_widgets[path] is None:
                    direct_widgets[path] = (line, name)
                continue
            target = resolve(root, path, name)
            graph[path].append((line, name, target))

    # Headers that bring in widgets, directly or through other headers.
    widget_headers = {p for p, w in direct_widgets.items() if w}
    changed = True
    while changed:
        changed = False
        for path, edges in graph.items():
            if path not in widget_headers and any(t in widget_headers for _, _, t in edges if t):
                widget_headers.add(path)
                changed = True

    unordered_folders = set()
    for path in files:
        is_bench = path.split('/')[0] == 'bench'
        folder = folder_of(path, rank)
        if folder is None and not is_bench:
            if '/' in path:
                unordered_folders.add(os.path.dirname(path))
            continue
        for line, name, target in graph[path]:
            where = f'{path}:{line}'
            if target is None:
                # Generated headers that the build provides are fine; a path
                # into a folder of the table that names no file is not (a
                # file that moved leaves such includes behind).
                if folder_of(name, rank) or name.split('/')[0] == 'tests':
                    breaches.append(f'{where}: "{name}" names no file')
                continue
            if target.split('/')[0] == 'tests':
                breaches.append(f'{where}: includes test code "{name}"')
                continue
            if is_bench:
                continue
            to = folder_of(target, rank)
            if to is None:
                breaches.append(f'{where}: "{name}" lies in a folder that the Layout table does not list')
            elif rank[to] > rank[folder]:
                breaches.append(f'{where}: {folder}/ includes "{name}" of {to}/, a folder after it in the Layout table')
            if not widgets_allowed[folder] and target in widget_headers:
                breaches.append(f'{where}: {folder}/ may not use widgets, but "{name}" brings them in')
        if not is_bench and not widgets_allowed[folder] and direct_widgets[path]:
            line, name = direct_widgets[path]
            breaches.append(f'{path}:{line}: {folder}/ may not use widgets, but includes <{name}>')

    for folder in sorted(unordered_folders):
        breaches.append(f'{folder}/: holds sources but has no row in the Layout table of README.md')
    for breach in breaches:
        print(breach)
    if breaches:
        print(f'{len(breaches)} include(s) against the folder order of README.md')
        return 1
    print(f'folder order holds: {len(files)} files in {len(rows)} folders')
    return 0


if __name__ == '__main__':
    sys.exit(main())
