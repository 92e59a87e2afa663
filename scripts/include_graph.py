#!/usr/bin/env python3
"""The include structure of the sources: circles between folders and between modules.

    scripts/include_graph.py [--modules]

A module is a header with its source file (foo.h + foo.cpp). Without --modules, folders are compared
(app/, bsp/, extensions/gamedata/, platform/linux/d3d9/, ...). Tests, benchmarks and fuzz targets are
left out: they may reach anything. Prints each circle (a set of nodes that reach one another), then
"N circles"; exits 0 either way.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = ("tests/", "bench/", "fuzz/", "build/", ".git/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources():
    for folder, dirs, files in os.walk(ROOT):
        rel = os.path.relpath(folder, ROOT)
        rel = "" if rel == "." else rel + "/"
        if rel.startswith(SKIP):
            dirs[:] = []
            continue
        for name in files:
            if name.endswith((".h", ".cpp")):
                yield rel + name


def node_of(path, modules):
    return os.path.splitext(path)[0] if modules else os.path.dirname(path)


def circles(graph):
    # Tarjan's strongly connected components, iteratively.
    index, low, stack, on_stack, found, counter = {}, {}, [], set(), [], [0]
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for target in edges:
                if target not in index:
                    index[target] = low[target] = counter[0]
                    counter[0] += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(graph.get(target, ())))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    modules = "--modules" in sys.argv[1:]
    files = set(sources())
    graph = {}
    for path in files:
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        source = node_of(path, modules)
        graph.setdefault(source, set())
        for included in INCLUDE.findall(text):
            if included in files:
                target = node_of(included, modules)
                if target != source:
                    graph[source].add(target)
                    graph.setdefault(target, set())
    found = circles(graph)
    for component in found:
        print(" <-> ".join(component))
    print(f"{len(found)} circles between {'modules' if modules else 'folders'}")


if __name__ == "__main__":
    main()
