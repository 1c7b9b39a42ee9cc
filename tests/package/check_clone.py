#!/usr/bin/env python3
"""The README's own commands, run as written in a fresh copy of the source
tree: ./run --version builds build/release, the package recipe then makes
quillon_*.deb and quillon-sdl_*.deb, and cmake --install puts the program
under ~/.local whole, manual page included. The user's demo copy is no
install's: a second install leaves its saves alone. A second copy of the
same sources, in another folder, builds, packages and installs byte for byte
the same files, and no installed file names either folder.

  check_clone.py SOURCE_DIR

The copy holds what a commit of the working tree would: the files git
tracks and the new ones it does not ignore. Status 77 (skipped) when the
source tree is not a git checkout or dpkg-deb is missing."""
import filecmp
import glob
import os
import shutil
import stat
import subprocess
import sys
import tempfile

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
    return ok


def fresh_copy(source, target):
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=True).stdout
    for name in sorted(set(listed.decode().split("\0")) - {""}):
        path = os.path.join(source, name)
        if not os.path.lexists(path):
            continue  # deleted in the working tree
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        shutil.copy2(path, os.path.join(target, name), follow_symlinks=False)


def readme_commands(source):
    """The README's set-up, package and install lines: ./run --version first,
    as a user's first command, then the others in the README's order."""
    wanted = ("./run --version", "tools/install-deps.sh", "(cd build/release && cpack",
              "cmake --install build/release")
    commands = []
    with open(os.path.join(source, "README.md")) as f:
        for line in f:
            if not line.startswith("    "):
                continue
            command = line.split("  #", 1)[0].strip()
            if command.startswith(wanted):
                commands.append(command)
    for w in wanted:
        check(any(c.startswith(w) for c in commands), f"the README has no line {w!r}")
    first = [c for c in commands if c.startswith(wanted[0])][:1]
    return first + [c for c in commands if c not in first]


def shell(command, cwd, home):
    env = dict(os.environ, HOME=home)
    for name in ("XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "MAKEFLAGS", "SOURCE_DATE_EPOCH"):
        env.pop(name, None)
    return subprocess.run(["bash", "-c", command], cwd=cwd, env=env, capture_output=True,
                          text=True, stdin=subprocess.DEVNULL, timeout=800)


def tree(root):
    """Every file and link under root: relative name -> (mode, bytes or target)."""
    files = {}
    for folder, dirs, names in os.walk(root):
        for name in names + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                content = os.readlink(path).encode()
            else:
                with open(path, "rb") as f:
                    content = f.read()
            files[os.path.relpath(path, root)] = (stat.S_IMODE(st.st_mode), content)
    return files


def install(clone, home, commands):
    """Runs the commands in clone; the installed tree under ~/.local."""
    for command in commands:
        out = shell(command, clone, home)
        if not check(out.returncode == 0,
                     f"{clone}: {command!r}: status {out.returncode}\n{out.stdout}{out.stderr}"):
            return None
    return os.path.join(home, ".local")


def main(source):
    if not os.path.isdir(os.path.join(source, ".git")) and not os.path.isfile(
            os.path.join(source, ".git")):
        print("not a git checkout: skipped")
        return 77
    if shutil.which("dpkg-deb") is None:
        print("dpkg-deb is not installed: skipped")
        return 77
    commands = readme_commands(source)
    if failures:
        print("\n".join(failures))
        return 1
    with tempfile.TemporaryDirectory() as tmp:
        clone = os.path.join(tmp, "a", "quillon")
        other = os.path.join(tmp, "elsewhere", "a longer folder", "quillon-2")
        home, other_home = os.path.join(tmp, "home"), os.path.join(tmp, "home2")
        for c, h in ((clone, home), (other, other_home)):
            fresh_copy(source, c)
            os.makedirs(h)

        prefix = install(clone, home, commands)
        if prefix is None:
            print("\n".join(failures))
            return 1
        debs = sorted(os.path.basename(d).split("_")[0]
                      for d in glob.glob(os.path.join(clone, "build", "release", "*.deb")))
        check(debs == ["quillon", "quillon-sdl"], f"the recipe made {debs}")
        check(os.path.isfile(os.path.join(prefix, "share", "man", "man1", "quillon.1.gz")),
              "the install has no manual page")
        binary = os.path.join(prefix, "bin", "quillon")
        out = subprocess.run([binary, "--version"], capture_output=True, text=True, timeout=30)
        check(out.returncode == 0, f"installed --version: {out.returncode} {out.stderr}")

        # The user's demo copy beside the installed demo: a second install
        # keeps its saves, and the installed demo stays as it came.
        env = {k: v for k, v in os.environ.items() if k != "XDG_DATA_HOME"}
        env["HOME"] = home
        out = subprocess.run([binary, "--demo", "HD"], cwd=tmp, env=env, capture_output=True,
                             text=True, timeout=30)
        check(out.returncode == 0, f"--demo HD: status {out.returncode}: {out.stderr}")
        installed_demo = os.path.join(prefix, "share", "quillon", "demo")
        copies = [os.path.join(prefix, "share", "quillon", d) for d in os.listdir(
            os.path.join(prefix, "share", "quillon")) if d != "demo"]
        check(len(copies) == 1, f"the demo copy is not a folder of its own: {copies}")
        saved = b"QUILLON 5\r\nsaved\r\n 2 \r\n 1 \r\n"
        for copy in copies:
            with open(os.path.join(copy, "DISK.INF"), "wb") as f:
                f.write(saved)
        install_only = [c for c in commands if c.startswith("cmake --install")]
        install(clone, home, install_only)
        for copy in copies:
            with open(os.path.join(copy, "DISK.INF"), "rb") as f:
                check(f.read() == saved, "a second install replaced the user's DISK.INF")
        check(filecmp.cmp(os.path.join(installed_demo, "DISK.INF"),
                          os.path.join(source, "demo", "DISK.INF"), shallow=False),
              "the installed demo is not the source's")
        for copy in copies:
            shutil.rmtree(copy)

        # The same sources in another folder: the same installed files.
        other_prefix = install(other, other_home, commands)
        if other_prefix is not None:
            for deb in glob.glob(os.path.join(clone, "build", "release", "*.deb")):
                twin = os.path.join(other, "build", "release", os.path.basename(deb))
                check(os.path.exists(twin) and filecmp.cmp(deb, twin, shallow=False),
                      f"{os.path.basename(deb)} differs between the two builds")
            first, second = tree(prefix), tree(other_prefix)
            check(sorted(first) == sorted(second),
                  f"installed file lists differ: {sorted(set(first) ^ set(second))}")
            differing = [n for n in first if n in second and first[n] != second[n]]
            check(not differing, f"installed files differ between the two builds: {differing}")
            for name, (_, content) in first.items():
                for folder in (clone, other, source, tmp):
                    check(folder.encode() not in content, f"{name} names {folder}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
