#!/usr/bin/env python3
"""--demo runs in the user's own copy of the demo package: made on first use
in $XDG_DATA_HOME/quillon/my-demo (or ~/.local/share when that is unset or not
absolute), kept as it is afterwards so that its saves stay, and refused with
the reason and status 2 when no copy can be made.

  check_demo.py QUILLON SOURCE_DEMO_DIR"""
import filecmp
import os
import subprocess
import sys
import tempfile

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def demo(binary, cwd, **env):
    environment = {k: v for k, v in os.environ.items() if k not in ("XDG_DATA_HOME", "HOME")}
    environment.update(env)
    return subprocess.run([binary, "--demo", "HD"], cwd=cwd, env=environment,
                          capture_output=True, text=True, timeout=60)


def main(binary, source):
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        data = os.path.join(tmp, "data")
        copy = os.path.join(data, "quillon", "my-demo")
        # Each way of naming the data folder, and where the copy goes.
        for env, where in [
            ({"XDG_DATA_HOME": data, "HOME": home}, copy),
            ({"XDG_DATA_HOME": "relative", "HOME": home},
             os.path.join(home, ".local", "share", "quillon", "my-demo")),
            ({"HOME": home + "2"}, os.path.join(home + "2", ".local", "share", "quillon", "my-demo")),
        ]:
            out = demo(binary, tmp, **env)
            check(out.returncode == 0, f"{env}: status {out.returncode}: {out.stderr}")
            names = sorted(os.listdir(source))
            match, mismatch, errors = filecmp.cmpfiles(source, where, names, shallow=False)
            check(match == names, f"{env}: the copy differs in {mismatch + errors}")
            check(all(os.access(os.path.join(where, n), os.X_OK)
                      for n in names if n.endswith(".mod")), f"{env}: modules lost their mode")
            check(sorted(os.listdir(os.path.dirname(where))) == ["my-demo"],
                  f"{env}: left {os.listdir(os.path.dirname(where))}")

        # A copy that is there is the user's: a later run keeps what was saved.
        disk = os.path.join(copy, "DISK.INF")
        saved = b"QUILLON 5\r\nx\r\n 2 \r\n 1 \r\n"
        with open(disk, "wb") as f:
            f.write(saved)
        out = demo(binary, tmp, XDG_DATA_HOME=data)
        check(out.returncode == 0, f"second run: status {out.returncode}: {out.stderr}")
        with open(disk, "rb") as f:
            check(f.read() == saved, "a second run replaced the user's DISK.INF")

        # No place for the copy: the reason, status 2.
        blocker = os.path.join(tmp, "file")
        open(blocker, "w").close()
        out = demo(binary, tmp, XDG_DATA_HOME=blocker)
        check(out.returncode == 2 and "Not a directory" in out.stderr and
              out.stderr.startswith("quillon: "),
              f"data folder a file: status {out.returncode}: {out.stderr!r}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
