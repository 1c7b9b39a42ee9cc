#!/usr/bin/env python3
"""The manual page: groff finds nothing to warn about, and it has an entry
for every option of the program's option table (which `quillon --help`
lists, checked too), with its short form, naming each value the option
takes when they are a fixed set."""
import re
import subprocess
import sys

from help_options import checked_options


def main(binary, dump, manual):
    lint = subprocess.run(["groff", "-man", "-ww", "-z", manual], capture_output=True, text=True)
    failures = []
    if lint.returncode != 0 or lint.stderr:
        failures.append(f"groff -man -ww -z: status {lint.returncode}\n{lint.stderr}")
    # Plain text on lines long enough that no option is broken or hyphenated.
    text = subprocess.run(
        ["groff", "-man", "-Tascii", "-P-cbou", "-rLL=400n", "-rHY=0", manual],
        capture_output=True, text=True, check=True).stdout
    options, failures_of_help = checked_options(binary, dump)
    failures += failures_of_help
    for short, long, option in options:
        tag = (re.escape(short) + ", " if short else r"(?:-\w, )?") + re.escape(long)
        entry = re.search(r"^(\s+)" + tag + r"(?![a-z0-9-]).*\n((?:\1\s+.*\n|\s*\n)*)", text,
                          re.M)
        if not entry:
            failures.append(f"no entry for {short + ', ' if short else ''}{long}")
            continue
        for choice in option["choices"]:
            if not re.search(r"(?<![a-z0-9-])" + re.escape(choice) + r"(?![a-z0-9-])",
                             entry.group(0)):
                failures.append(f"the entry for {long} does not name its value {choice}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
