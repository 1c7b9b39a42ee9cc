#!/usr/bin/env python3
"""The Debian packages, built as a user builds them (a release build, then
cpack -G DEB): quillon, the program without SDL, and quillon-sdl, the window
plugin. Together they hold what an installation needs; lintian --pedantic
finds nothing to say about either, and neither has maintainer scripts. They
run from where they are unpacked: bin/quillon answers --version, --demo
copies the demo package found relative to the program, and a run with sound
loads the window plugin from lib/quillon/plugins beside it; with quillon
alone, a window is refused with the name of the package that brings it; an
"HD" run loads neither SDL nor the C++ library, nor the terminal's plugin
and its ncurses and tinfo, nor zlib; a terminal run loads the terminal
plugin from lib/quillon/plugins.

  check_deb.py SOURCE_DIR BUILD_DIR GENERATOR VERSION

Status 77 (skipped) when dpkg-deb is missing."""
import fcntl
import glob
import gzip
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

PLUGIN = "usr/lib/quillon/plugins/libquillon_sdl.so"
TERMINAL_PLUGIN = "usr/lib/quillon/plugins/libquillon_terminal.so"
REQUIRED_SDL = [
    PLUGIN,
    "usr/share/doc/quillon-sdl/copyright",
    "usr/share/doc/quillon-sdl/changelog.gz",
]
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
REQUIRED = [f"usr/share/icons/hicolor/{n}x{n}/apps/quillon.png" for n in ICON_SIZES] + [
    "usr/bin/quillon",
    TERMINAL_PLUGIN,
    "usr/share/man/man1/quillon.1.gz",
    "usr/share/bash-completion/completions/quillon",
    "usr/share/applications/org.quillon.quillon.desktop",
    "usr/share/metainfo/org.quillon.quillon.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/quillon.svg",
    "usr/share/doc/quillon/copyright",
    "usr/share/doc/quillon/changelog.gz",
    "usr/share/quillon/demo/DISK.INF",
]

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
    return ok


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def build_deb(source, build, generator):
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", source, "-B", build, "-G", generator,
                        "-DCMAKE_BUILD_TYPE=Release", "-DQUILLON_TESTS=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build], check=True, stdout=subprocess.DEVNULL)
    for old in glob.glob(os.path.join(build, "*.deb")):
        os.remove(old)
    subprocess.run(["cpack", "-G", "DEB"], cwd=build, check=True, stdout=subprocess.DEVNULL)
    debs = sorted(glob.glob(os.path.join(build, "*.deb")),
                  key=lambda d: os.path.basename(d).split("_")[0])
    names = [os.path.basename(d).split("_")[0] for d in debs]
    if names != ["quillon", "quillon-sdl"]:
        raise SystemExit(f"cpack made {debs}")
    return debs


def png_header(path):
    """(width, height, bit depth, colour type, interlace) of a PNG."""
    with open(path, "rb") as f:
        head = f.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", head[16:29])
    return width, height, depth, colour, interlace


def plugins_loaded(binary, cwd, tmp, plugins):
    """Whether a terminal run with sound maps those very plugin files."""
    env = dict(os.environ, TERM="xterm", SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=os.path.join(tmp, "audio.raw"))
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(binary, [binary, "--display=terminal"], env)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.kill(pid, signal.SIGWINCH)
    found = False
    deadline = time.monotonic() + 15
    try:
        while time.monotonic() < deadline and not found:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    os.read(master, 65536)
                except OSError:
                    break  # the program ended
            try:
                with open(f"/proc/{pid}/maps") as maps:
                    mapped = maps.read()
                found = all(any(line.rstrip().endswith(plugin) for line in mapped.splitlines())
                            for plugin in plugins)
            except OSError:
                break
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        os.close(master)
    return found


def main(source, build, generator, version):
    if shutil.which("dpkg-deb") is None:
        print("dpkg-deb is not installed: skipped")
        return 77
    deb, sdl_deb = build_deb(source, build, generator)
    for package, required in ((deb, REQUIRED), (sdl_deb, REQUIRED_SDL)):
        contents = run(["dpkg-deb", "-c", package], check=True).stdout
        files = {line.split()[-1].lstrip("./") for line in contents.splitlines()}
        for path in required:
            check(path in files, f"{os.path.basename(package)} lacks {path}")
        control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", package], capture_output=True,
                                 check=True).stdout
        members = subprocess.run(["tar", "t"], input=control, capture_output=True,
                                 check=True).stdout.decode().split()
        check(sorted(members) == ["./control", "./md5sums"],
              f"{os.path.basename(package)} has control files {members}")
    fields = run(["dpkg-deb", "-f", deb, "Version", "Depends", "Recommends"], check=True).stdout
    check(f"Version: {version}\n" in fields, f"not version {version}:\n{fields}")
    check("libc6" in fields and "sdl" not in fields.lower().replace("quillon-sdl", ""),
          f"quillon's fields:\n{fields}")
    # The terminal plugin's libraries, and zlib, which is loaded on first use.
    depends = [d.split()[0] for d in fields.split("Depends: ", 1)[-1].split("\n")[0].split(", ")]
    for library in ("libncursesw6", "libtinfo6", "zlib1g"):
        check(library in depends, f"quillon does not depend on {library}:\n{fields}")
    check("\nRecommends: quillon-sdl\n" in fields + "\n", f"quillon's fields:\n{fields}")
    fields = run(["dpkg-deb", "-f", sdl_deb, "Version", "Depends"], check=True).stdout
    depends = fields.split("Depends: ", 1)[-1].strip().split(", ")
    check(f"Version: {version}\n" in fields and f"quillon (= {version})" in depends and
          any(d.startswith("libsdl2") for d in depends), f"quillon-sdl's fields:\n{fields}")

    # Everything lintian says on standard output is a tag (errors, warnings,
    # also the pedantic and informational ones).
    lintian = run(["lintian", "--pedantic", deb, sdl_deb])
    print(lintian.stdout, end="")
    check(lintian.returncode == 0 and not lintian.stdout.strip(),
          f"lintian: status {lintian.returncode}")

    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        usr = os.path.join(root, "usr")
        binary = os.path.join(usr, "bin", "quillon")

        # quillon alone: a window is refused, naming the package it lacks.
        out = run([binary, "--display=window", "--no-sound"], timeout=30, cwd=tmp,
                  env=dict(os.environ, DISPLAY=":0"))
        check(out.returncode == 2 and "install the package quillon-sdl" in out.stderr,
              f"window without quillon-sdl: status {out.returncode}: {out.stderr!r}")
        subprocess.run(["dpkg-deb", "-x", sdl_deb, root], check=True)

        out = run([binary, "--version"], timeout=30)
        check(out.returncode == 0 and out.stdout.startswith(f"quillon {version}\n"),
              f"--version: status {out.returncode}: {out.stdout!r} {out.stderr!r}")

        share = os.path.join(usr, "share")
        out = run(["desktop-file-validate",
                   os.path.join(share, "applications", "org.quillon.quillon.desktop")])
        check(out.returncode == 0 and not out.stdout, f"desktop entry: {out.stdout}")
        # The metainfo, and the desktop entry it names, as installed.
        out = run(["appstreamcli", "validate-tree", "--no-net", "--pedantic", root])
        check(out.returncode == 0 and "pedantic" not in out.stdout,
              f"metainfo: {out.stdout}")
        manual = os.path.join(tmp, "quillon.1")
        with gzip.open(os.path.join(share, "man", "man1", "quillon.1.gz")) as z, \
                open(manual, "wb") as f:
            f.write(z.read())
        out = run(["groff", "-man", "-ww", "-z", manual])
        check(out.returncode == 0 and not out.stderr, f"manual page: {out.stderr}")
        with open(os.path.join(share, "doc", "quillon", "copyright")) as f:
            check(f.readline().startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                          "copyright-format/1.0/"),
                  "the copyright file is not machine-readable")
        for size in ICON_SIZES:
            head = png_header(os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps",
                                           "quillon.png"))
            # 8-bit RGBA (colour type 6), not interlaced.
            check(head == (size, size, 8, 6, 0), f"{size} px icon: {head}")

        # An "HD" run loads neither the window's libraries nor the C++
        # library (linked into the program), nor the terminal's, nor zlib.
        env = dict(os.environ, LD_DEBUG="libs")
        env.pop("LD_PRELOAD", None)
        out = run([binary, "-C", os.path.join(share, "quillon", "demo"), "HD"], timeout=30,
                  env=env)
        loaded = sorted({line.split("calling init: ")[1].rsplit("/", 1)[-1]
                         for line in out.stderr.splitlines() if "calling init: " in line})
        check(out.returncode == 0 and loaded and
              not any(lib.startswith(("libstdc++", "libSDL2", "libX11", "libasound"))
                      for lib in loaded) and
              not any(lib.startswith(("libquillon", "libncurses", "libtinfo", "libz."))
                      for lib in loaded), f"an HD run: status {out.returncode}, loaded {loaded}")

        # The demo comes from the package's own share/quillon/demo: a file
        # added there reaches the user's copy.
        open(os.path.join(share, "quillon", "demo", "PACKAGED"), "w").close()
        data = os.path.join(tmp, "data")
        out = run([binary, "--demo", "HD"], timeout=30, cwd=tmp,
                  env=dict(os.environ, XDG_DATA_HOME=data))
        copy = os.path.join(data, "quillon", "my-demo")
        check(out.returncode == 0, f"--demo HD: status {out.returncode}: {out.stderr}")
        check(os.path.exists(os.path.join(copy, "PACKAGED")),
              "--demo did not copy the packaged demo")

        plugins = [os.path.join(root, p) for p in (TERMINAL_PLUGIN, PLUGIN)]
        check(plugins_loaded(binary, copy, tmp, plugins),
              "a terminal run with sound did not load the packaged plugins")

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
