"""What the Python harnesses that run the companion do alike (tests/realfs/, tests/share/,
tests/realcalls/, bench/share_real/): skipping where the machine cannot run them, a signal
turned into an exception so that what they started is taken away, the companion's
directory under Wine, its output by plant, and the update, second run and restore that
the real file systems and the share each go through.
"""

import os
import shutil
import signal
import sys
from pathlib import Path

SKIP = 77  # CTest's skip


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


class Interrupted(Exception):
    """A signal that ends a harness: raised so that what it started is taken away."""


def raise_on_signals():
    def interrupted(signum, _):
        raise Interrupted(f"signal {signum}")

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)


def put_sbin_on_path():
    """The mkfs, mount and server tools live in sbin, which not every PATH names."""
    os.environ["PATH"] += os.pathsep + os.pathsep.join(("/usr/sbin", "/sbin"))


def why_no_mount(needs_root, without_admin, tools, deps):
    """The reason this machine cannot mount through FUSE and run `tools`, or None. The
    reasons name what `needs_root` and what a container `without_admin` (CAP_SYS_ADMIN)
    lacks, and `scripts/deps DEPS`, which installs the tools."""
    if os.geteuid() != 0:
        return f"not root: {needs_root}"
    status = Path("/proc/self/status").read_text()
    effective = int(next(line.split()[1] for line in status.splitlines() if line.startswith("CapEff:")), 16)
    if not effective & (1 << 21):
        return f"no CAP_SYS_ADMIN (a container without it {without_admin})"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "no /dev/fuse"
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        return f"missing {', '.join(missing)} (scripts/deps {deps} installs them)"
    return None


# --- the companion's runs ---------------------------------------------------------------


def dir_argument(inst, wine):
    """The companion's --dir for a local installation; under Wine the Unix root is drive Z:."""
    return "Z:" + str(inst).replace("/", "\\") if wine else str(inst)


def shown(result, directory):
    """(exit status, standard output, standard error) of a finished run given --dir
    `directory`, which the text shows as <inst>: the paths shown differ only in where the
    installation lies."""
    path = directory.encode("utf-8")

    def text(stream):
        return stream.replace(path, b"<inst>").decode("utf-8", errors="replace")

    return result.returncode, text(result.stdout), text(result.stderr)


def plant_sections(stdout, key=str):
    """The output below each plant's header line, by plant number (as `key` makes it)."""
    sections, current = {}, None
    for line in stdout.splitlines():
        if line.startswith("Anlage "):
            current = key(line.split()[1])
            sections[current] = ""
        elif current is not None:
            sections[current] += line + "\n"
    return sections


# --- an update, a second run and a restore ------------------------------------------------


STEPS = (("update", ()), ("second run", ()), ("restore", ("--restore",)))

# A line a plant's result must hold after each step, by step and whether the update
# changes the plant.
RESULT_LINE = {
    ("update", True): "  geschrieben (",
    ("update", False): "  unverändert, nichts zu schreiben (",
    ("second run", True): "  unverändert, nichts zu schreiben (",
    ("second run", False): "  unverändert, nichts zu schreiben (",
    ("restore", True): "  zurückgeholt: ",
    ("restore", False): "  keine aufbewahrte Fassung, unverändert",
}


def after_step(step, changes, old, new, kept):
    """What a plant's file and its kept file hold after `step` (None: no kept file): one
    that the update changes holds `new` and keeps `old`, which the restore swaps back;
    any other keeps its file and `kept`, the kept file it had."""
    if not changes:
        return old, kept
    if step == "restore":
        return old, new
    return new, old
