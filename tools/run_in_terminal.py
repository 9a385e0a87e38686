#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of 80 by 25 and types keys into it.

  run_in_terminal.py KEYS COMMAND [ARG...]

KEYS is written the way printf's format writes bytes (\\033 or \\e for ESC,
\\t, \\r, \\n, \\\\): what a terminal sends for the keys, for example
'\\033[6~' for PgDn. They are typed once the command has sent its first
escape sequence (it has taken the terminal over and draws), all at once:
the program reads them when it is ready. The command's output is read and
dropped; the exit status is the command's.
A command still running after --deadline seconds (default 3600) is killed
and the status is 124.
"""

import os
import pty
import select
import signal
import struct
import sys
import termios
import fcntl
import time


def key_bytes(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out += c.encode()
            i += 1
            continue
        i += 1
        c = text[i]
        if c in "01234567":
            j = i
            while j < len(text) and j < i + 3 and text[j] in "01234567":
                j += 1
            out.append(int(text[i:j], 8) & 0xFF)
            i = j
            continue
        out += {"t": b"\t", "n": b"\n", "r": b"\r", "e": b"\033", "\\": b"\\"}.get(c, c.encode())
        i += 1
    return bytes(out)


def main(argv):
    deadline = 3600.0
    if len(argv) > 2 and argv[1] == "--deadline":
        deadline = float(argv[2])
        argv = [argv[0]] + argv[3:]
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    keys = key_bytes(argv[1])
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(argv[2], argv[2:])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    end = time.monotonic() + deadline
    typed = False
    while True:
        left = end - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            sys.stderr.write("run_in_terminal: still running at the deadline\n")
            return 124
        ready, _, _ = select.select([master], [], [], min(left, 1.0))
        if not ready:
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            data = b""
        if not data:
            break
        if not typed and b"\033" in data:
            os.write(master, keys)
            typed = True
    _, status = os.waitpid(pid, 0)
    if os.WIFEXITED(status):
        return os.WEXITSTATUS(status)
    return 128 + os.WTERMSIG(status)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
