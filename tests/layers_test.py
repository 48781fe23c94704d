#!/usr/bin/env python3
"""Holds the sources to the layers the build links: a file includes only headers of its own folder
or of the folders its library links (directly or through others), and no two parts include each
other, directly or through others. A part is a header with its source file, as a reader sees it.

Usage: layers_test.py SRC_DIR LAYERS_FILE, where LAYERS_FILE lists each folder's own links as
CMake wrote them ("sound: threads core")."""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_layers(path):
    links = {}
    for line in Path(path).read_text().splitlines():
        folder, _, below = line.partition(":")
        links[folder.strip()] = below.split()
    return links


def reachable(links, folder):
    seen, todo = set(), [folder]
    while todo:
        for below in links.get(todo.pop(), []):
            if below not in seen:
                seen.add(below)
                todo.append(below)
    return seen


def part_of(path):
    return str(path.with_suffix(""))


def cycles(graph):
    """The groups of parts that reach each other (Tarjan's strongly connected components)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in graph.get(node, ()):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for node in list(graph):
        if node not in index:
            visit(node)
    return groups


def main(src, layers_file):
    src = Path(src)
    links = read_layers(layers_file)
    problems = []
    graph = {}
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp") and p.parent != src)
    if not files:
        problems.append(f"no sources under {src}")
    for path in files:
        relative = path.relative_to(src)
        folder = relative.parts[0]
        if folder not in links:
            problems.append(f"{relative}: its folder is no layer of the build")
            continue
        allowed = reachable(links, folder) | {folder}
        for included in INCLUDE.findall(path.read_text()):
            target = Path(included)
            if len(target.parts) < 2:
                continue  # a generated header, such as the version's
            if target.parts[0] not in allowed:
                problems.append(f"{relative} includes {included}, from a folder its library does not link")
            if (src / target).exists() and part_of(target) != part_of(relative):
                graph.setdefault(part_of(relative), set()).add(part_of(target))
    for group in cycles(graph):
        problems.append("these include each other: " + ", ".join(group))
    for problem in problems:
        print(problem)
    print(f"{len(files)} files read, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
