#!/usr/bin/env python3
"""The companion's exit status over each installation the other checks here run over,
and over installations whose KLUVAGETSERVER.INI cannot serve.

  exit_status.py --companion PATH [--wine WINE] [--work DIR]

A clean run (and a second one) over each case of the fault sweep, the kill sweep and the
power-cut check must end with 0: the batch ran to its end, every plant updated or up to
date (a restore over a plant without a kept file may end with 3 instead, for the plant it
leaves as it is). An INI that is missing, one that cannot be read (a directory of that name; a file
of mode 000 read by another user, through setpriv, where the check runs as root) and one
without "Anlage1" keep the batch from starting: 1, with a message that names the INI.
Under Wine the INI of mode 000 is left out (Wine runs as root here, which reads it all
the same) and said so.

Prints a line for each case, expected and seen. Exits 1 where one differs, 77 (with the
reason) where there is no Wine session for --wine.
"""

import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

# The shared modules beside this one and under tests/support, read without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
sys.path[:0] = [str(Path(__file__).resolve().parent), str(Path(__file__).resolve().parents[1] / "support")]

from harness import raise_on_signals  # noqa: E402
from realcalls import (  # noqa: E402
    INI, Companion, Elapsed, Plant, Scenario, argument_parser, lay_out, remove_tree, up_to_date_contents,
    work_directory)

PLANTS = (Plant(1, "changed", kept=True), Plant(2, "changed"), Plant(3, "current"))
IN_PLACE = (Plant(1, "second name", kept=True),)
CASES = (
    Scenario("update: two changed, one up to date", PLANTS),
    Scenario("update: one changed plant", (Plant(1, "changed", kept=True),)),
    Scenario("update: three changed plants", (Plant(1, "changed", kept=True), Plant(2, "changed"),
                                              Plant(3, "changed"))),
    Scenario("update in place (a second name)", IN_PLACE),
    Scenario("up to date", PLANTS, prepared=True),
    Scenario("restore after an update", PLANTS, restore=True, prepared=True),
    Scenario("restore in place", IN_PLACE, restore=True, prepared=True),
)
OTHER_USER = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def clean_runs(companion, scenario, work):
    """The exit statuses of a clean run and a second one."""
    inst = work / "inst"
    remove_tree(inst)
    lay_out(inst, scenario.plants, up_to_date_contents(companion, work, [p.key for p in scenario.plants]))
    if scenario.prepared:
        companion.run(inst, ())
    statuses = [companion.run(inst, scenario.options).status for _ in range(2)]
    remove_tree(inst)
    return statuses


def expected_statuses(scenario):
    """0; a restore over a plant without a kept file leaves that plant as it is, which may
    count as passing it over (3)."""
    if scenario.restore and any(p.role == "current" and not p.kept for p in scenario.plants):
        return (0, 3)
    return (0,)


def broken_ini(companion, work, how):
    """A run over an installation whose INI is `how`: its exit status and its error."""
    inst = work / "inst"
    remove_tree(inst)
    lay_out(inst, (Plant(1, "changed"),), {})
    ini = inst / INI
    argv = None
    if how == "missing":
        ini.unlink()
    elif how == "a directory":
        ini.unlink()
        ini.mkdir()
    elif how == "without Anlage1":
        ini.write_bytes(b"[Multi]\r\nAnlage2=Anlage 2\r\n")
    elif how == "mode 000, another user":
        ini.chmod(0)
        for path in [inst, *inst.parents]:
            if not os.stat(path).st_mode & 0o001:
                return None, f"{path} is closed to other users"
        argv = OTHER_USER + companion.argv(inst, ())
    if argv:
        result = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, cwd="/", timeout=120)
        status, err = result.returncode, result.stderr.decode(errors="replace")
    else:
        run = companion.run(inst, ())
        status, err = run.status, run.err
    remove_tree(inst)
    return status, err


def why_not_other_user(companion):
    if companion.windows:
        return "under Wine, which runs as root here and reads it all the same"
    if os.geteuid() != 0:
        return "not root: setpriv needs root to become another user"
    if not shutil.which("setpriv"):
        return "no setpriv"
    program = Path(companion.program)
    for path in [program, *program.parents]:
        if not os.stat(path).st_mode & 0o001:
            return f"{path} is closed to other users"
    return None


def main():
    args = argument_parser(__doc__).parse_args()
    raise_on_signals()
    work = work_directory(args, "exit-status")
    wrong = 0
    start = time.monotonic()
    with Companion(args.companion, args.wine, work) as companion:
        with Elapsed("clean runs"):
            for scenario in CASES:
                statuses = clean_runs(companion, scenario, work)
                expected = expected_statuses(scenario)
                ok = all(status in expected for status in statuses)
                wrong += not ok
                print(f"{'ok   ' if ok else 'WRONG'} {scenario.name}: expected {' or '.join(map(str, expected))} "
                      f"twice, seen {statuses[0]}, then {statuses[1]}")
        with Elapsed("broken INIs"):
            for how in ("missing", "a directory", "without Anlage1", "mode 000, another user"):
                reason = why_not_other_user(companion) if how == "mode 000, another user" else None
                if reason:
                    print(f"left out: the INI {how}: {reason}")
                    continue
                status, err = broken_ini(companion, work, how)
                if status is None:
                    print(f"left out: the INI {how}: {err}")
                    continue
                problems = [] if status == 1 else [f"seen {status}"]
                if INI not in err:
                    problems.append("the error does not name the INI")
                wrong += bool(problems)
                said = (err.strip().splitlines() or [""])[-1][:120]
                print(f"{'WRONG' if problems else 'ok   '} the INI {how}: expected 1, "
                      f"{', '.join(problems) or f'seen {status}'} ({said})")
    print(f"{wrong} wrong ({time.monotonic() - start:.0f} s)")
    remove_tree(work)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
