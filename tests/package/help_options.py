"""The program's options: as its option table says (the dump of
quillon_option_table) and as `quillon --help` lists them."""
import json
import re
import subprocess

# "  -C, --directory=DIR  ..." or "      --demo  ..." (or "  --demo  ...").
_LINE = re.compile(r"^\s+(?:(-[A-Za-z0-9]), )?(--[a-z][a-z0-9-]*)")


def table_options(dump):
    """[{name, short, value, help, choices}] in the order of the table."""
    out = subprocess.run([dump], capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        raise SystemExit(f"{dump}: status {out.returncode}: {out.stderr}")
    options = json.loads(out.stdout)
    if len(options) < 3:
        raise SystemExit(f"too few options in the table:\n{out.stdout}")
    return options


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


def checked_options(binary, dump):
    """The table's options as (short or None, long, option), with a failure
    for each difference between the table and what --help lists."""
    table = table_options(dump)
    named = [("-" + o["short"] if o["short"] else None, "--" + o["name"], o) for o in table]
    failures = []
    listed = help_options(binary)
    if [(s, l) for s, l, _ in named] != listed:
        failures.append(f"--help lists {listed}; the option table has "
                        f"{[(s, l) for s, l, _ in named]}")
    return named, failures
