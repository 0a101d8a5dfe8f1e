#!/usr/bin/env python3
"""The Windows companion's German text on a console, in a file and through a pipe.

    console_test.py WINE COMPANION_EXE WORK_DIR

Under a pseudo-terminal Wine gives the program a real console, so its text goes through
WriteConsoleW; redirected, it goes out as UTF-8 bytes. Each run's standard output and
error, merged, must be the same text all three ways, with the expected lines in their
order: a plant's header stands above its messages. Wine's console draws on the terminal:
it hides and shows the cursor around each write (ESC [?25l, ESC [?25h), ends lines with
CR CR LF (its own CR LF, then the terminal's LF to CR LF) and wraps at the terminal's
width, so the terminal gets a wide window and the text is read back without those.
"""

import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import termios
import fcntl

TIMEOUT = 120  # seconds for one run of the program

# Control sequences a terminal program may send: CSI ... final byte, OSC ... BEL or ST.
ESCAPES = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)")


def windows_path(path):
    # Wine's drive Z: is the Unix root.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_on_terminal(argv):
    """The bytes the terminal receives, and the exit status."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    # Wide enough that no line of ours wraps.
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 200, 400, 0, 0))
    received = b""
    while True:
        ready, _, _ = select.select([fd], [], [], TIMEOUT)
        if not ready:
            os.kill(pid, 9)
            raise RuntimeError("no output for %d seconds on the terminal" % TIMEOUT)
        try:
            data = os.read(fd, 65536)
        except OSError:  # the terminal's other end is closed: the program has ended
            break
        if not data:
            break
        received += data
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), received


def run_on_console(argv, name, notes):
    """run_on_terminal, tried again while the terminal receives nothing at all.

    Once, in a full parallel test run, Wine started the program under the terminal and
    nothing whatever reached the terminal, not even the console's own sequences, though the
    program exited with the right status and wrote the same text into a file and a pipe.
    Most likely Wine's console could not be set up for that start: the program then has no
    standard handles at all. A program that never wrote to the console would leave the
    terminal empty every time, so the checks below still catch it.
    """
    for attempt in range(1, 4):
        status, received = run_on_terminal(argv)
        if received:
            break
        notes.append("%s: attempt %d on the terminal received nothing (exit status %d)" % (name, attempt, status))
    return status, received


def as_text(received):
    """What a terminal shows of `received`, as the program's own lines."""
    plain = ESCAPES.sub(b"", received)
    while b"\r\n" in plain:
        plain = plain.replace(b"\r\n", b"\n")
    return plain


def run_redirected(argv, to_file, work):
    if to_file:
        path = os.path.join(work, "ausgabe.txt")
        with open(path, "wb") as out:
            status = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                    timeout=TIMEOUT).returncode
        with open(path, "rb") as out:
            return status, out.read()
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=TIMEOUT)
    return done.returncode, done.stdout


def first_out_of_order(expected_lines, text):
    """The first expected line not found after the one before it, each the start of a
    line of `text`; None when all are there in order."""
    lines = text.decode("utf-8", "replace").splitlines(keepends=True)
    at = 0
    for expected in expected_lines:
        while at < len(lines) and not lines[at].startswith(expected):
            at += 1
        if at == len(lines):
            return expected
        at += 1
    return None


def main():
    wine, companion, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    installation = os.path.join(work, "Prüfanlage")
    os.makedirs(os.path.join(installation, "@_ANL1"))
    with open(os.path.join(installation, "KLUVAGETSERVER.INI"), "wb") as ini:
        ini.write("[Multi]\r\nAnlage1=Prüfstand Ä\r\n".encode("cp1252"))
    # An empty parameter file: the run lists the eight special calculations for it.
    open(os.path.join(installation, "@_ANL1", "QELT32.QDX"), "wb").close()
    missing = windows_path(os.path.join(work, "Größe fehlt"))

    cases = [
        # A dry run: the same files for every run, and its lines on both outputs, the
        # plant's message (standard error) under its header (standard output).
        ("Probelauf", ["--dry-run", "--dir", windows_path(installation)], 0, [
            "Probelauf: keine Datei wird geändert.\n",
            "Anlage 1 \"Prüfstand Ä\"\n",
            "  Datei: " + windows_path(os.path.join(installation, "@_ANL1", "QELT32.QDX")) + "\n",
            "Gruppe 1 muss manuell angelegt werden !\n",
            "  würde schreiben (8 Parameter):\n",
            "    182  Gesamtzulauf m³\n",
            "    186  TW-Zulauf m³/h\n",
            "  frei (180): 1-180\n",
        ]),
        # Standard error alone, with umlauts.
        ("kein Verzeichnis", ["--dir", missing], 2, [
            "mod_qelt_cli: " + missing + " ist kein Verzeichnis (",
        ]),
    ]
    failures = []
    notes = []
    for name, args, expected_status, expected_lines in cases:
        argv = [wine, companion] + args
        terminal_status, received = run_on_console(argv, name, notes)
        runs = {
            "Terminal": (terminal_status, as_text(received)),
            "Datei": run_redirected(argv, True, work),
            "Pipe": run_redirected(argv, False, work),
        }
        for how, (status, text) in runs.items():
            if status != expected_status:
                failures.append("%s, %s: exit status %d, expected %d" % (name, how, status, expected_status))
            missing = first_out_of_order(expected_lines, text)
            if missing is not None:
                failures.append("%s, %s: %r missing or out of order in %r" % (name, how, missing, text))
        if runs["Terminal"][1] != runs["Datei"][1] or runs["Pipe"][1] != runs["Datei"][1]:
            failures.append("%s: the text differs:\n  terminal %r\n  file     %r\n  pipe     %r" %
                            (name, runs["Terminal"][1], runs["Datei"][1], runs["Pipe"][1]))
        if b"\x1b" not in received:
            # Without the console's own sequences the program did not write to a console,
            # and the test would prove nothing about it.
            failures.append("%s: the terminal received no console output: %r" % (name, received))
    for note in notes:
        print("note: " + note)
    for failure in failures:
        print("FAILED: " + failure)
    if failures:
        return 1
    print("console, file and pipe: the same German text in %d runs" % (3 * len(cases)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
