#!/usr/bin/env python3
"""The companion killed for real before each call of the in-place path, each kill
followed by a second, clean run (strace -e inject=NAME:signal=SIGKILL:when=K, which
kills the program as it enters the K-th call of that name).

  kill_sweep.py --companion PATH [--work DIR]

Two cases: an update in place (the plant file has a second name, which forces that
path) and --restore in place (the same plant after such an update). One clean run is
traced to list the calls; each call from the one that opens the plant file to the end
of the run (its output included) is a kill point. After each kill: the old bytes (O)
stand whole in the plant file, the fresh kept name or the kept file; the plant file is O,
the new content (T), or T followed by zeros; the kept file is the earlier one or O;
after the second run, the plant file holds T and the kept file O (what a clean run
leaves), and the second name still names the plant file. A restore whose kill came
after it had put the kept content in the plant file had done its work: a second restore
may then undo it, so what two clean restores leave counts too.

Linux only: under Wine half of these calls (the opens, links and renames) are made by
the Wine server, and strace can only kill the process that makes the call, which there
would be the server, not the program. The power-cut check covers those states under
Wine. Prints the kill points, the runs that kept every promise and each broken one with
the call, K and what broke. Exits 1 where one broke a promise, 77 (with the reason)
without strace.
"""

import sys
import time
from collections import Counter
from pathlib import Path

# The shared modules beside this one and under tests/support, read without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
sys.path[:0] = [str(Path(__file__).resolve().parent), str(Path(__file__).resolve().parents[1] / "support")]

from harness import raise_on_signals, skip  # noqa: E402
from realcalls import (  # noqa: E402
    PLANT, Companion, Plant, Scenario, argument_parser, broken_after_crash, broken_after_next_run,
    copy_installation, parse_trace, plant_directory, prepare, print_sweep, remove_tree, require_strace, snapshot,
    string_arg, sweep_scenarios, work_directory)

IN_PLACE = (Plant(1, "second name", kept=True),)
SCENARIOS = (
    Scenario("update in place", IN_PLACE),
    Scenario("restore in place", IN_PLACE, restore=True, prepared=True),
)


def opens_plant_file(call, path):
    """Whether `call` is the open of the plant file `path` (by its whole path)."""
    if call.name not in ("openat", "open") or call.result.startswith("-1"):
        return False
    name = string_arg(call.args[1 if call.name == "openat" else 0])
    return name is not None and name.decode("utf-8", errors="surrogateescape") == str(path)


def kill_points(companion, case, work):
    """(name, K) for every call of a clean run from the plant file's open to the end."""
    inst = work / "listing"
    remove_tree(inst)
    copy_installation(case.template, inst)
    trace = work / "listing.trace"
    run = companion.run(inst, case.scenario.options, ["-f", "-qq", "-xx", "-o", str(trace)])
    if run.status != case.statuses[0]:
        raise AssertionError(f"the listing run ended with {run.status}:\n{run.err}")
    calls, _ = parse_trace(trace)
    path = plant_directory(inst, case.plants[0].key) / PLANT
    opened = next((c.index for c in calls if opens_plant_file(c, path)), None)
    if opened is None:
        raise AssertionError(f"the listing run never opened {path}")
    counts, points = Counter(), []
    for call in calls:
        counts[call.name] += 1
        if call.index >= opened and call.name not in ("exit_group", "exit"):
            points.append((call.name, counts[call.name]))
    remove_tree(inst)
    return points


def sweep(companion, scenario, work):
    work.mkdir(parents=True, exist_ok=True)
    case = prepare(companion, scenario, work)
    points = kill_points(companion, case, work)
    print(f"{scenario.name}: {len(points)} kill points: " + " ".join(f"{name}#{k}" for name, k in points))
    runs, kept, missed, failures = 0, 0, 0, []
    inst = work / "run"
    for name, k in points:
        remove_tree(inst)
        copy_installation(case.template, inst)
        run = companion.run(inst, scenario.options,
                            ["-f", "-qq", "-o", "/dev/null", "-e", f"inject={name}:signal=SIGKILL:when={k}"])
        if run.status != -9:
            missed += 1
            continue
        runs += 1
        left = snapshot(inst)
        problems = [f"plant {p.key}: {b}" for p in case.plants for b in broken_after_crash(p, left.plant(p.key), False)]
        again = companion.run(inst, scenario.options)
        problems += broken_after_next_run(case, left, again, snapshot(inst))
        if problems:
            failures.append(f"kill before {name} #{k}: " + "; ".join(problems))
        else:
            kept += 1
    remove_tree(inst)
    print_sweep(scenario.name, runs, "kills", kept, missed, "not reached: the run ended before", failures)
    return runs, kept, failures


def main():
    args = argument_parser(__doc__).parse_args()
    raise_on_signals()
    if args.wine:
        skip("a kill under Wine would strike the Wine server at its calls, not the program (see the docstring)")
    require_strace()
    work = work_directory(args, "kill-sweep")
    start = time.monotonic()
    with Companion(args.companion, None, work) as companion:
        total_runs, total_kept, total_failures = sweep_scenarios(
            SCENARIOS, work, lambda scenario, directory: sweep(companion, scenario, directory))
    print(f"both cases: {total_kept} of {total_runs} kills kept every promise ({time.monotonic() - start:.0f} s)")
    remove_tree(work)
    return 1 if total_failures else 0


if __name__ == "__main__":
    sys.exit(main())
