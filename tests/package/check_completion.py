#!/usr/bin/env python3
"""The bash completion, run in bash as readline would call it: option names,
the values of the options that take a fixed set, files and directories, and
nothing once the command tail has begun. It offers every option that
`quillon --help` lists."""
import os
import subprocess
import sys
import tempfile

from help_options import help_options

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


def main(binary, script):
    failures = []
    with tempfile.TemporaryDirectory() as cwd:
        os.mkdir(os.path.join(cwd, "dir"))
        open(os.path.join(cwd, "script file"), "w").close()
        for words, expected in CASES:
            got = complete(script, cwd, words)
            if got != sorted(expected):
                failures.append(f"{' '.join(words)!r}: offered {got}, expected {sorted(expected)}")
        offered = complete(script, cwd, ["-"])
        for short, long in help_options(binary):
            for name in filter(None, [short, long]):
                if name not in offered and name + "=" not in offered:
                    failures.append(f"{name} is not offered")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
