#!/usr/bin/env python3
"""./run and ./test install what is missing with apt-get: as root directly,
through sudo where sudo works, and otherwise print the one apt-get line to
run and end with status 2 before anything else. ./run asks only for what
building and running need, ./test also for the test tools.

Each case runs the script with a PATH of its own: a dpkg-query that knows of
no installed package, an id that says which user runs, a sudo that works,
refuses, or is not there, and an apt-get and sudo that write down how they
were called.

  check_deps.py SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def tool(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/bash\n" + body + "\n")
    os.chmod(path, 0o755)


def fake_path(folder, uid, sudo, log):
    """A folder of the few real tools the scripts use, and the fakes."""
    os.makedirs(folder)
    for name in ("bash", "grep", "dirname", "cat", "true"):
        os.symlink(shutil.which(name), os.path.join(folder, name))
    tool(folder, "id", f'[ "$1" = -u ] && echo {uid}')
    tool(folder, "dpkg-query", "exit 1")
    tool(folder, "apt-get", f'echo "apt-get $*" >>{log}')
    if sudo == "works":
        tool(folder, "sudo", f'echo "sudo $*" >>{log}')
    elif sudo == "refuses":
        tool(folder, "sudo", f'echo "sudo $*" >>{log}; '
             'echo "user is not in the sudoers file" >&2; exit 1')
    return folder


def main(source):
    with open(os.path.join(source, "tools", "install-deps.sh")) as f:
        text = f.read()
    # A package of each set: one that building needs, one only the tests need.
    build_only, test_only = "libsdl2-dev", "lintian"
    check(build_only in text and test_only in text, "the package sets have changed")
    cases = [
        # script, uid, sudo, status, whether apt-get runs (and how)
        ("run", 1000, None, 2, None),
        ("run", 1000, "refuses", 2, None),
        ("test", 1000, None, 2, None),
        ("test", 1000, "refuses", 2, None),
        ("run", 1000, "works", None, "sudo apt-get"),
        ("run", 0, None, None, "apt-get"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for n, (script, uid, sudo, status, runs) in enumerate(cases):
            name = f"./{script} as uid {uid}, sudo {sudo}"
            log = os.path.join(tmp, f"log{n}")
            open(log, "w").close()
            folder = fake_path(os.path.join(tmp, f"bin{n}"), uid, sudo, log)
            out = subprocess.run([os.path.join(source, script), "--version"], cwd=tmp,
                                 env={"PATH": folder, "HOME": tmp}, stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=60)
            with open(log) as f:
                calls = f.read().splitlines()
            installs = [c for c in calls if c.startswith(("apt-get install", "sudo apt-get install"))]
            if runs is None:
                lines = [line for line in out.stdout.splitlines() if "apt-get install" in line]
                check(out.returncode == status, f"{name}: status {out.returncode}: {out.stderr}")
                check(len(lines) == 1, f"{name}: not one apt-get line: {out.stdout!r}")
                check(not installs, f"{name}: apt-get ran: {calls}")
                wanted = lines[0].split() if lines else []
            else:
                # apt-get ran, then the script went on (and, with these
                # fakes, failed further on: the point is how it installed).
                check(len(installs) == 1 and installs[0].startswith(runs + " install"),
                      f"{name}: installed by {calls}")
                wanted = installs[0].split() if installs else []
            check(build_only in wanted, f"{name}: {build_only} not asked for: {wanted}")
            check((test_only in wanted) == (script == "test"),
                  f"{name}: {test_only} {'not ' if script == 'test' else ''}asked for: {wanted}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
