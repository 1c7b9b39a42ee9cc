#!/usr/bin/env python3
"""The README's list of layers against the build's declarations (the file
quillon_layer() writes): the folders drawn under "Architecture" are the
declared ones, and the folders it calls the routines' ("`program/` down to
`screens/`") are the ones built under the routines' rules."""
import json
import re
import sys

FOLDER = re.compile(r"\b([a-z_]+)/")
ROUTINES = re.compile(r"routines' folders \(`([a-z_/]+)/` down to\s+`([a-z_/]+)/`\)")


def drawing(readme):
    """The folders of the drawing under "Architecture", top to bottom. An
    entry starts at the left edge of the drawing with its folders (peers on
    one line); the parts of frontends/ are named on its entry, before the
    first ':'."""
    lines = readme[readme.index("## Architecture"):].splitlines()
    first = next(i for i, line in enumerate(lines) if line.startswith("    "))
    entries = []
    for line in lines[first:]:
        if not line.startswith("    "):
            break
        if line[4] not in " |":
            words = re.split(r" {2,}", line[4:].strip(), maxsplit=0)
            heads = [w for w in words if re.fullmatch(r"[a-z_]+/", w)]
            rest = " ".join(words[len(heads):])
            entries.append([h.rstrip("/") for h in heads] + [rest])
        elif entries:
            entries[-1][-1] += " " + line.strip()
    folders = []
    for *heads, text in entries:
        for head in heads:
            if head == "frontends":
                named = re.sub(r"\([^)]*\)", "", text).split(": ")[0]
                folders += ["frontends/" + part for part in FOLDER.findall(named)]
            else:
                folders.append(head)
    return folders


def main(readme_path, layers_path):
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    with open(layers_path, encoding="utf-8") as f:
        layers = json.load(f)["layers"]
    declared = [layer["folder"] for layer in layers]
    drawn = drawing(readme)
    failures = []
    for folder in declared:
        if folder not in drawn:
            failures.append(f"layer {folder} is not in the README's drawing")
    for folder in drawn:
        if folder not in declared:
            failures.append(f"the README draws {folder}/, which is no declared layer")
    m = ROUTINES.search(readme)
    if not m:
        failures.append("the README does not say which folders are the routines'")
    else:
        top, bottom = m.group(1), m.group(2)
        if top in drawn and bottom in drawn:
            said = drawn[drawn.index(top):drawn.index(bottom) + 1]
            built = [layer["folder"] for layer in layers if layer["routines"]]
            if sorted(said) != sorted(built):
                failures.append(f"the README's routines' folders are {said}; the build's {built}")
        else:
            failures.append(f"the routines' folders {top}/ and {bottom}/ are not drawn")
    for f in failures:
        print(f)
    if not failures:
        print("README layers: " + ", ".join(drawn))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
