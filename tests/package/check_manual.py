#!/usr/bin/env python3
"""The manual page: groff finds nothing to warn about, and it has an entry
for every option that `quillon --help` lists, with its short form."""
import re
import subprocess
import sys

from help_options import help_options


def main(binary, manual):
    lint = subprocess.run(["groff", "-man", "-ww", "-z", manual], capture_output=True, text=True)
    failures = []
    if lint.returncode != 0 or lint.stderr:
        failures.append(f"groff -man -ww -z: status {lint.returncode}\n{lint.stderr}")
    # Plain text on lines long enough that no option is broken or hyphenated.
    text = subprocess.run(
        ["groff", "-man", "-Tascii", "-P-cbou", "-rLL=400n", "-rHY=0", manual],
        capture_output=True, text=True, check=True).stdout
    for short, long in help_options(binary):
        tag = (re.escape(short) + ", " if short else r"(?:-\w, )?") + re.escape(long)
        if not re.search(r"^\s+" + tag + r"(?![a-z0-9-])", text, re.M):
            failures.append(f"no entry for {short + ', ' if short else ''}{long}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
