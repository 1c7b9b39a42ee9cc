"""The options that `quillon --help` lists, read from its output."""
import re
import subprocess

# "  -C, --directory=DIR  ..." or "      --demo  ..." (or "  --demo  ...").
_LINE = re.compile(r"^\s+(?:(-[A-Za-z0-9]), )?(--[a-z][a-z0-9-]*)")


def help_options(binary):
    """[(short or None, long)] in the order of the help, each once."""
    out = subprocess.run([binary, "--help"], capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        raise SystemExit(f"{binary} --help: status {out.returncode}: {out.stderr}")
    options = []
    for line in out.stdout.splitlines():
        m = _LINE.match(line)
        if m and m.group(2) not in [o[1] for o in options]:
            options.append((m.group(1), m.group(2)))
    if len(options) < 3:
        raise SystemExit(f"cannot find the options in the help:\n{out.stdout}")
    return options
