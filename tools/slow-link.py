#!/usr/bin/env python3
"""Runs a program on a terminal of its own behind a slow link.

    slow-link.py [--delay SECONDS] [--log FILE] -- PROGRAM [ARGS...]

What the program writes reaches this terminal at once; what this terminal
sends (keys, and its answers to the program's questions) reaches the
program DELAY seconds later, as over a link with a long round trip. The
window size follows this terminal's. With --log, everything the program
wrote is kept in FILE, each read preceded by a line "@SECONDS LENGTH" (time
since the start), so that a check can tell what was drawn when.

Ends with the program's status.
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time
import tty


def copy_size(from_fd, to_fd):
    try:
        size = fcntl.ioctl(from_fd, termios.TIOCGWINSZ, b"\0" * 8)
        fcntl.ioctl(to_fd, termios.TIOCSWINSZ, size)
    except OSError:
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--delay", type=float, default=0.3)
    ap.add_argument("--log")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    command = a.command[1:] if a.command[:1] == ["--"] else a.command
    if not command:
        ap.error("no program to run")

    start = time.monotonic()
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    copy_size(sys.stdin.fileno(), master)
    signal.signal(signal.SIGWINCH, lambda *_: copy_size(sys.stdin.fileno(), master))
    saved = termios.tcgetattr(sys.stdin.fileno())
    tty.setraw(sys.stdin.fileno())
    log = open(a.log, "wb", buffering=0) if a.log else None
    held = []  # (due, bytes) on their way to the program
    status = 0
    try:
        while True:
            timeout = max(0.0, held[0][0] - time.monotonic()) if held else None
            try:
                ready, _, _ = select.select([sys.stdin.fileno(), master], [], [], timeout)
            except InterruptedError:
                continue
            now = time.monotonic()
            while held and held[0][0] <= now:
                os.write(master, held.pop(0)[1])
            if sys.stdin.fileno() in ready:
                data = os.read(sys.stdin.fileno(), 4096)
                if data:
                    held.append((now + a.delay, data))
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if not data:
                    break
                os.write(sys.stdout.fileno(), data)
                if log:
                    log.write(b"@%.3f %d\n" % (now - start, len(data)) + data)
    finally:
        termios.tcsetattr(sys.stdin.fileno(), termios.TCSADRAIN, saved)
        if log:
            log.close()
        _, st = os.waitpid(pid, 0)
        status = os.waitstatus_to_exitcode(st)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
