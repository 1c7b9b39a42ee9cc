#!/usr/bin/env python3
"""Checks the layers of src/ as the build declares them (--layers, the file
quillon_layer() writes).

- Each folder includes only itself and the folders below it, so the graph of
  #include "..." between the folders has no circle.
- Every file of the routines' folders is compiled under the routines' rules
  (the forced include and the refusing stand-in headers).
- The given binaries need neither ncurses nor SDL.
"""
import argparse
import json
import os
import re
import subprocess
import sys

# Filled from the layers' file that the build writes from its quillon_layer()
# declarations: which folders are routines, and what each folder may include
# besides itself.
ROUTINES = []
BELOW = {}


def load_layers(path):
    with open(path, encoding="utf-8") as f:
        layers = json.load(f)["layers"]
    ROUTINES[:] = [layer["folder"] for layer in layers if layer["routines"]]
    BELOW.clear()
    BELOW.update({layer["folder"]: layer["uses"] for layer in layers})


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The declared folder that holds path (the longest that does), else its
    first folder; "" for a file directly in src/."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:n])
        if folder in BELOW:
            return folder
    return parts[0] if len(parts) > 1 else ""


def include_graph(src):
    edges = {}
    problems = []
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".cpp", ".hpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            here = folder_of(path)
            with open(os.path.join(root, name), encoding="utf-8") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                there = folder_of(inc)
                if there == "" or there == here:
                    continue
                edges.setdefault(here, set()).add(there)
                if here not in BELOW:
                    problems.append(f"{path}: folder {here} is no known layer")
                elif there not in BELOW[here]:
                    problems.append(f"{path} includes {inc}: {here} may not include {there}")
    return edges, problems


def find_circle(edges):
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return trail + [node, nxt]
            if nxt not in state:
                found = visit(nxt, trail + [node])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def check_rules(src, compile_commands, rules):
    problems = []
    with open(compile_commands, encoding="utf-8") as f:
        commands = json.load(f)
    seen = set()
    for c in commands:
        path = os.path.relpath(os.path.realpath(c["file"]), os.path.realpath(src))
        folder = folder_of(path)
        if folder not in ROUTINES:
            continue
        seen.add(path)
        command = c.get("command") or " ".join(c.get("arguments", []))
        if f"-include {rules}" not in command or "forbidden_headers" not in command:
            problems.append(f"{path} is compiled without the routines' rules")
    for folder in ROUTINES:
        for name in os.listdir(os.path.join(src, folder)):
            path = f"{folder}/{name}"
            if name.endswith(".cpp") and path not in seen:
                problems.append(f"{path} is not in the build")
    return problems


def check_plain(binary):
    out = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=True)
    needed = re.findall(r"\(NEEDED\).*\[(.+)\]", out.stdout)
    bad = [n for n in needed if re.match(r"lib(ncurses|tinfo|SDL2|panel|form)", n)]
    return [f"{binary} needs {', '.join(bad)}"] if bad else []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", required=True)
    ap.add_argument("--layers", required=True)
    ap.add_argument("--compile-commands", required=True)
    ap.add_argument("--rules", required=True)
    ap.add_argument("--plain-binary", action="append", default=[])
    args = ap.parse_args()
    load_layers(args.layers)

    edges, problems = include_graph(args.src)
    circle = find_circle(edges)
    if circle:
        problems.append("circle of includes: " + " -> ".join(circle))
    problems += check_rules(args.src, args.compile_commands, args.rules)
    for b in args.plain_binary:
        problems += check_plain(b)
    for p in problems:
        print(p)
    if problems:
        return 1
    for here in sorted(edges):
        print(f"{here} -> {', '.join(sorted(edges[here]))}")
    print("layers: one way, routines under their rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
