#!/usr/bin/env python3
"""The bash completion, run in bash as readline would call it: option names,
the values of the options that take a fixed set, files and directories, and
nothing once the command tail has begun. It offers every option of the
program's option table (which `quillon --help` lists, checked too), each
with "=" when it takes a value, exactly the values of those that take a
fixed set, and an option again after each one's value."""
import os
import subprocess
import sys
import tempfile

from help_options import checked_options

CASES = [
    # words (the last is the one being completed), expected offers
    (["--disp"], ["--display="]),
    (["--display", "=", ""], ["window", "terminal", "headless"]),
    (["--display", "=", "h"], ["headless"]),
    (["--display", "t"], ["terminal"]),
    (["--graphics", "=", "b"], ["braille", "blocks"]),
    (["--charset", "=", ""], ["utf-8", "ascii"]),
    (["--scaling", "=", "i"], ["integer"]),
    (["--no-"], ["--no-mouse", "--no-sound"]),
    (["--script", "=", "s"], ["script file"]),
    (["--wav", ""], ["dir", "script file"]),
    (["-C", ""], ["dir"]),
    (["--capture-dir", "=", ""], ["dir"]),
    (["--script", "=", "x", "--no-s"], ["--no-sound"]),
    (["-C", "dir", "H"], ["HD"]),
    (["HD", "--n"], []),
    (["--", "--n"], []),
]


def complete(script, cwd, words):
    words = ["quillon"] + words
    program = (
        "compopt() { :; }\n"  # only a completion run by readline may set options
        f"source {script!r}\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
        "_quillon\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    out = subprocess.run(["bash", "-c", program, "bash"] + words, cwd=cwd,
                         capture_output=True, text=True, check=True)
    return sorted(line for line in out.stdout.splitlines() if line)


def main(binary, dump, script):
    options, failures = checked_options(binary, dump)
    with tempfile.TemporaryDirectory() as cwd:
        os.mkdir(os.path.join(cwd, "dir"))
        open(os.path.join(cwd, "script file"), "w").close()
        for words, expected in CASES:
            got = complete(script, cwd, words)
            if got != sorted(expected):
                failures.append(f"{' '.join(words)!r}: offered {got}, expected {sorted(expected)}")
        offered = complete(script, cwd, ["-"])
        for short, long, option in options:
            takes = option["value"] is not None
            if long + ("=" if takes else "") not in offered:
                failures.append(f"{long}{'=' if takes else ''} is not offered")
            if short and short not in offered:
                failures.append(f"{short} is not offered")
            if not takes:
                continue
            for name in filter(None, [short, long]):
                # The value as the next word; then the options go on.
                if option["choices"]:
                    got = complete(script, cwd, [name, ""])
                    if got != sorted(option["choices"]):
                        failures.append(f"{name} VALUE: offered {got}, "
                                        f"the table's choices are {sorted(option['choices'])}")
                got = complete(script, cwd, [name, "x", "--no-s"])
                if got != ["--no-sound"]:
                    failures.append(f"{name} x --no-s: offered {got}, expected ['--no-sound']")
            if option["choices"]:
                got = complete(script, cwd, [long, "=", ""])
                if got != sorted(option["choices"]):
                    failures.append(f"{long}=: offered {got}, "
                                    f"the table's choices are {sorted(option['choices'])}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
