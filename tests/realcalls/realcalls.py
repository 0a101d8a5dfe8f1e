"""What the checks under tests/realcalls/ share: the installations they run over, the
companion's runs (the Linux companion, or the Windows companion under Wine with a Wine
server of the check's own, so that strace can follow it), strace's traces read back, and
the promises of "nothing lost for good" held against the files a run leaves.

The names beside a plant file P (QELT32.QDX), all the tool's own:
  K  QELT32.QDX.mod_qelt-alt         the kept previous file
  F  .QELT32.QDX.mod_qelt-alt-neu    the fresh kept name (the previous bytes of a run in flight)
  F0 .QELT32.QDX.mod_qelt-kopie      a copy of the previous bytes while it is written
  N  .QELT32.QDX.mod_qelt-neu        the new content, whole and flushed
For a plant, O is P's bytes before the run, T what a clean run leaves in P, K0 the kept
file before the run (None where there is none). For --restore, T is K0.
"""

import argparse
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

# harness and plant_files, under tests/support.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

import harness  # noqa: E402
import plant_files  # noqa: E402
from harness import skip  # noqa: E402
from plant_files import COPY, FRESH_KEPT, INI, KEPT, NEW, PLANT, RECORD, SECOND_NAME, plant_directory  # noqa: E402

SHORT = {PLANT: "P", KEPT: "K", FRESH_KEPT: "F", COPY: "F0", NEW: "N", SECOND_NAME: "second name"}
RUN_TIMEOUT = 120


# --- what every check here takes and prints -----------------------------------------------


def argument_parser(doc):
    """A parser for the options every check takes: the companion, Wine's loader for the
    Windows one, and the work directory; a check adds its own. `doc`: its docstring."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--companion", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--work", default=None)
    return parser


def work_directory(args, name):
    """--work, or /tmp/realcalls-NAME (-wine under Wine), made where missing."""
    work = Path(args.work or f"/tmp/realcalls-{name}{'-wine' if args.wine else ''}").resolve()
    work.mkdir(parents=True, exist_ok=True)
    return work


class Elapsed:
    """Prints how long a part took."""

    def __init__(self, what):
        self.what = what

    def __enter__(self):
        self.start = time.monotonic()
        return self

    def __exit__(self, *_):
        print(f"{self.what}: {time.monotonic() - self.start:.1f} s", flush=True)


def sweep_scenarios(scenarios, work, sweep, wanted=None):
    """`sweep(scenario, directory)`, which gives (runs, kept, failures), over each scenario
    (only those whose name holds one of `wanted`, where given), each timed and in a
    directory of its own below `work`: the runs, those that kept every promise and the
    failures, each summed."""
    total_runs = total_kept = total_failures = 0
    for number, scenario in enumerate(scenarios):
        if wanted and not any(part in scenario.name for part in wanted):
            continue
        with Elapsed(f"{scenario.name}: time"):
            runs, kept, failures = sweep(scenario, work / f"scenario{number}")
        total_runs += runs
        total_kept += kept
        total_failures += len(failures)
    return total_runs, total_kept, total_failures


def print_sweep(name, runs, counted, kept, missed, not_reached, failures):
    """A scenario's line: its runs (`counted`: what a run is), those that kept every
    promise and, where any, the `missed` ones that did not reach their call
    (`not_reached` says why); then each broken one."""
    print(f"{name}: {runs} {counted}, {kept} kept every promise" + (f" ({missed} {not_reached})" if missed else ""))
    for failure in failures:
        print(f"  BROKEN {failure}")


# --- the plants' files ----------------------------------------------------------------


def stale_plant(key):
    """Parameters 1 to 20 out of order, one of them twice, and the special calculations
    under old names: the update rewrites the file, one record shorter (the earlier of the
    two records numbered 5 goes), so that the in-place path pads and then truncates. Over
    4 KiB, so that a write of it spans two blocks. The names hold the plant's key."""
    return plant_files.stale_plant(f"Anlage {key}", doubled=f"Doppelt {key}")


def earlier_kept(key):
    """The kept file an earlier update left (K0), where a plant has one."""
    return stale_plant(key)[:RECORD * 3]


@dataclass(frozen=True)
class Plant:
    key: int
    role: str  # "changed", "current" (already holds what the update writes), "second name"
    kept: bool = False  # has a kept file from an earlier update


@dataclass(frozen=True)
class Scenario:
    name: str
    plants: tuple
    restore: bool = False  # the run is --restore
    prepared: bool = False  # over the installation after a clean update

    @property
    def options(self):
        return ("--restore",) if self.restore else ()


def lay_out(inst, plants, current):
    """KLUVAGETSERVER.INI and each plant's directory. `current` gives, by key, what the
    update writes for a stale plant (for the up-to-date ones)."""
    plant_files.lay_out(inst, [
        plant_files.PlantFiles(p.key, f"Anlage {p.key}", current[p.key] if p.role == "current" else stale_plant(p.key),
                               kept=earlier_kept(p.key) if p.kept else None, second_name=p.role == "second name")
        for p in plants])


def copy_installation(source, target):
    """A copy that keeps which names are one file (hard links) and the modes."""
    source, target = Path(source), Path(target)
    seen = {}
    for directory, _, names in os.walk(source):
        relative = Path(directory).relative_to(source)
        (target / relative).mkdir(parents=True, exist_ok=True)
        for name in sorted(names):
            path = Path(directory) / name
            info = path.lstat()
            if info.st_nlink > 1 and (info.st_dev, info.st_ino) in seen:
                os.link(seen[(info.st_dev, info.st_ino)], target / relative / name)
                continue
            shutil.copy2(path, target / relative / name)
            seen[(info.st_dev, info.st_ino)] = target / relative / name


def remove_tree(path):
    """Removes a scratch tree, also where a run left files without write permission."""
    path = Path(path)
    if not path.exists() and not path.is_symlink():
        return

    def writable(function, name, _):
        os.chmod(Path(name).parent, 0o755)
        if os.path.isdir(name) and not os.path.islink(name):
            os.chmod(name, 0o755)
        function(name)

    shutil.rmtree(path, onerror=writable)


@dataclass(frozen=True)
class Tree:
    """The files below a directory: bytes by relative path, and the sets of paths that
    name one file."""

    files: tuple  # sorted (path, bytes)
    links: frozenset  # frozensets of paths, only where a file has more than one name

    @staticmethod
    def make(files, links=frozenset()):
        return Tree(tuple(sorted(files.items())), frozenset(frozenset(group) for group in links if len(group) > 1))

    def __getitem__(self, path):
        return dict(self.files).get(path)

    def plant(self, key):
        """The tree of one plant's directory, names relative to it."""
        prefix = f"@_ANL{key}/"
        files = {path[len(prefix):]: data for path, data in self.files if path.startswith(prefix)}
        links = [{path[len(prefix):] for path in group if path.startswith(prefix)} for group in self.links]
        return Tree.make(files, links)

    def names(self):
        return [path for path, _ in self.files]

    def linked(self, first, second):
        return any(first in group and second in group for group in self.links)


def snapshot(inst):
    """The installation as it stands on disk."""
    inst = Path(inst)
    files, inodes = {}, {}
    for directory, _, names in os.walk(inst):
        for name in names:
            path = Path(directory) / name
            relative = str(path.relative_to(inst))
            info = path.lstat()
            if not stat.S_ISREG(info.st_mode):
                files[relative] = b"<not a regular file>"
                continue
            files[relative] = path.read_bytes()
            inodes.setdefault((info.st_dev, info.st_ino), set()).add(relative)
    return Tree.make(files, inodes.values())


def describe_difference(got, want, plant=None):
    """Which names differ between two plant trees, in the short names, and what they
    hold where `plant` (an Expected) tells the contents apart."""
    got_files, want_files = dict(got.files), dict(want.files)
    differing = sorted(name for name in set(got_files) | set(want_files) if got_files.get(name) != want_files.get(name))

    def what(data):
        return plant.label(data) if plant else "other bytes"

    parts = []
    for name in differing:
        short = SHORT.get(name, name)
        if name not in got_files:
            parts.append(f"{short} missing")
        elif name not in want_files:
            parts.append(f"{short} left over ({what(got_files[name])})")
        else:
            parts.append(f"{short} holds {what(got_files[name])}, not {what(want_files[name])}")
    if got.links != want.links:
        parts.append("other names are one file")
    return ", ".join(parts) or "same"


# --- the companion --------------------------------------------------------------------


@dataclass
class Run:
    status: int  # the exit status; a signal as its negative number
    out: str
    err: str


class WineServer:
    """A Wine server of the check's own, kept running. strace stops a server it follows at
    each of its calls and fails some of them, which the session's server, shared by every
    test running meanwhile, must not suffer: so each check runs its own, over a prefix of
    its own beside the session's that shares the session's drive_c and copies its
    registry."""

    def __init__(self, wine, work):
        self.wine = wine
        self.prefix = Path(work) / "wine-prefix"
        self.process = None

    def start(self):
        session = os.environ.get("WINEPREFIX")
        if not session or not Path(session, "system.reg").exists():
            skip("no Wine session: WINEPREFIX names no prefix (eval \"$(scripts/wine-session start)\")")
        loader_dir = Path(self.wine).resolve().parent
        server = next((str(loader_dir / name) for name in ("wineserver64", "wineserver")
                       if (loader_dir / name).exists()), shutil.which("wineserver"))
        if not server:
            skip("no wineserver beside the Wine loader")
        self.stop_left_over(server)
        remove_tree(self.prefix)
        self.prefix.mkdir(parents=True)
        for name in ("system.reg", "user.reg", "userdef.reg", ".update-timestamp"):
            if Path(session, name).exists():
                shutil.copy2(Path(session, name), self.prefix / name)
        shutil.copytree(Path(session, "dosdevices"), self.prefix / "dosdevices", symlinks=True)
        (self.prefix / "drive_c").symlink_to(Path(session, "drive_c").resolve())
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all")
        self.server = server
        # In the foreground, so that its process is this one's child and its id known.
        self.process = subprocess.Popen([server, "-f", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        # Wine's background services start with the first program; never with a pipe of
        # ours open, which they would hold.
        subprocess.run([self.wine, "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

    @property
    def pid(self):
        return self.process.pid

    def stop_left_over(self, server):
        if self.prefix.exists():
            subprocess.run([server, "-k"], env=dict(os.environ, WINEPREFIX=str(self.prefix)),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=60)

    def stop(self):
        if self.process is None:
            return
        subprocess.run([self.server, "-k"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process = None
        remove_tree(self.prefix)

    def unix_forms(self, path):
        """The forms in which Wine's calls name a Unix path: itself and through drive Z:."""
        return [str(path), f"{self.prefix}/dosdevices/z:{path}"]


class Companion:
    """The companion to run: the Linux one, or the Windows one under Wine's loader with
    a Wine server of our own. Each run's output goes to files (a pipe could be held open
    by Wine's background services)."""

    def __init__(self, program, wine, work):
        self.program = str(Path(program).resolve())
        self.wine = wine
        self.work = Path(work)
        self.server = WineServer(wine, work) if wine else None
        self.count = 0

    def __enter__(self):
        if self.server:
            self.server.start()
        return self

    def __exit__(self, *_):
        if self.server:
            self.server.stop()

    @property
    def windows(self):
        return self.wine is not None

    @property
    def env(self):
        return self.server.env if self.server else dict(os.environ)

    def dir_argument(self, inst):
        return harness.dir_argument(inst, self.wine)

    def argv(self, inst, options):
        return ([self.wine] if self.wine else []) + [self.program, "--dir", self.dir_argument(inst), *options]

    def outputs(self):
        self.count += 1
        base = self.work / "output"
        base.mkdir(parents=True, exist_ok=True)
        return base / "stdout", base / "stderr", base / "status"

    @staticmethod
    def read(out, err):
        return (out.read_bytes().decode("utf-8", errors="replace"), err.read_bytes().decode("utf-8", errors="replace"))

    def run(self, inst, options, strace=()):
        """A run over `inst`, under `strace` (its options) where given. Under Wine a
        traced run traces the program alone; see traced_with_server.

        Under load Wine now and then fails to start a process: it ends within Wine's own
        start-up, before the program is reached, with a failing status and not a byte
        written (the program itself says something whenever it fails). An untraced run
        that ends so is made once more; a traced one is not, since its fault is counted
        from the program's start."""
        for attempt in (1, 2):
            out, err, _ = self.outputs()
            with open(out, "wb") as stdout, open(err, "wb") as stderr:
                argv = (["strace", *strace, "--"] if strace else []) + self.argv(inst, options)
                result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr, cwd="/",
                                        env=self.env, timeout=RUN_TIMEOUT)
            run = Run(result.returncode, *self.read(out, err))
            if not (self.windows and not strace and attempt == 1 and run.status != 0 and not run.out and not run.err):
                return run
            print(f"note: Wine did not start the program (status {run.status}, nothing written); once more",
                  flush=True)
        return run

    def traced_with_server(self, inst, options, strace):
        """Under Wine: a run with strace following both the program and our Wine server
        (which does the program's opens and renames). strace leaves the server once the
        program has ended, told by the program's wrapper."""
        out, err, status = self.outputs()
        status.unlink(missing_ok=True)
        wrapper = 'b=$1; shift; "$@" </dev/null >"$b/stdout" 2>"$b/stderr"; echo $? >"$b/status"; kill -INT $PPID'
        argv = ["strace", "-I2", *strace, "-p", str(self.server.pid), "--", "sh", "-c", wrapper, "sh",
                str(out.parent), *self.argv(inst, options)]
        subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       cwd="/", env=self.env, timeout=RUN_TIMEOUT)
        if not status.exists():
            raise AssertionError("the traced run under Wine left no exit status")
        code = int(status.read_text())
        return Run(-(code - 128) if code > 128 else code, *self.read(out, err))

    def run_with_server_traced(self, inst, options, strace):
        """Under Wine: a run while strace, attached to our Wine server alone, injects into
        the server's calls. The run starts only once strace has attached."""
        trace = subprocess.Popen(["strace", "-I2", "-f", *strace, "-p", str(self.server.pid)], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=self.env)
        try:
            said = b""
            while b"attached" not in said:
                line = trace.stderr.readline()
                if not line:
                    raise AssertionError(f"strace did not attach to the Wine server: {said!r}")
                said += line
            return self.run(inst, options)
        finally:
            trace.send_signal(signal.SIGINT)
            trace.communicate(timeout=60)


def require_strace():
    if not shutil.which("strace"):
        skip("no strace (scripts/deps build installs it)")
    probe = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "true"], stdin=subprocess.DEVNULL,
                           capture_output=True)
    if probe.returncode != 0:
        skip(f"strace cannot trace here: {probe.stderr.decode(errors='replace').strip()}")


def plant_sections(stdout):
    """The output below each plant's header line, by plant number (an int, as the keys here)."""
    return harness.plant_sections(stdout, key=int)


# --- what a run must leave -----------------------------------------------------------


@dataclass
class Expected:
    """One plant of a scenario: its bytes before the run and the trees a clean run leaves:
    `once` after one run from the start, `twice` after a second (the same for an update;
    a second restore undoes the first)."""

    key: int
    role: str
    before: Tree
    once: Tree
    twice: Tree
    restore: bool

    @property
    def old(self):  # O
        return self.before[PLANT]

    @property
    def new(self):  # T
        return self.once[PLANT]

    @property
    def earlier_kept(self):  # K0
        return self.before[KEPT]

    @property
    def changes(self):
        return self.old != self.new

    def label(self, data):
        """A plant's content by its name in the promises."""
        for name, content in (("O", self.old), ("T", self.new), ("K0", self.earlier_kept),
                              ("T and zeros", padded(self.new, self.old))):
            if data == content:
                return name
        return f"{len(data)} other bytes"


@dataclass
class Case:
    """A scenario laid out once: the installation before the run, and what a clean run
    leaves there."""

    scenario: Scenario
    template: Path
    before: Tree
    plants: list  # Expected
    once: Tree
    twice: Tree
    statuses: tuple  # the two clean runs' exit statuses


def up_to_date_contents(companion, work, keys):
    """What the update writes for each key's stale plant, from a run of the companion."""
    scratch = Path(work) / "current"
    remove_tree(scratch)
    plants = [Plant(key, "changed") for key in keys]
    lay_out(scratch, plants, {})
    run = companion.run(scratch, ())
    if run.status != 0:
        raise AssertionError(f"the companion's run over a stale installation ended with {run.status}:\n{run.err}")
    contents = {key: (plant_directory(scratch, key) / PLANT).read_bytes() for key in keys}
    remove_tree(scratch)
    return contents


def prepare(companion, scenario, work):
    """Lays the scenario out under `work` and runs it twice from a copy, cleanly."""
    work = Path(work)
    template = work / "template"
    remove_tree(template)
    current = up_to_date_contents(companion, work, [p.key for p in scenario.plants])
    lay_out(template, scenario.plants, current)
    if scenario.prepared:
        run = companion.run(template, ())
        if run.status != 0:
            raise AssertionError(f"{scenario.name}: the update before the run ended with {run.status}:\n{run.err}")
    before = snapshot(template)
    scratch = work / "reference"
    remove_tree(scratch)
    copy_installation(template, scratch)
    first = companion.run(scratch, scenario.options)
    once = snapshot(scratch)
    second = companion.run(scratch, scenario.options)
    twice = snapshot(scratch)
    remove_tree(scratch)
    # 3: a restore passes over a plant without a kept file.
    if first.status not in (0, 3) or second.status not in (0, 3):
        raise AssertionError(f"{scenario.name}: a clean run ended with {first.status}, then {second.status}:\n"
                             f"{first.err}{second.err}")
    plants = [Expected(p.key, p.role, before.plant(p.key), once.plant(p.key), twice.plant(p.key), scenario.restore)
              for p in scenario.plants]
    case = Case(scenario, template, before, plants, once, twice, (first.status, second.status))
    check_reference(case)
    return case


def check_reference(case):
    """A clean run from the start must itself leave what the promises say, or nothing
    after it can be judged: P == T, K == O where P changed, else K == K0, no F, F0 or N."""
    for plant in case.plants:
        once = plant.once
        wrong = []
        if plant.restore and plant.earlier_kept is not None and plant.new != plant.earlier_kept:
            wrong.append("the restore did not put K0 back")
        # After a clean update only a restore changes anything, and only where it was changed.
        to_change = plant.role != "current" and (plant.restore or not case.scenario.prepared)
        if to_change and not plant.changes:
            wrong.append("the run did not change P")
        if not to_change and plant.changes:
            wrong.append("the run changed an up-to-date P")
        if plant.changes and once[KEPT] != plant.old:
            wrong.append("K is not O")
        if not plant.changes and once[KEPT] != plant.earlier_kept:
            wrong.append("K is not K0")
        if any(once[name] is not None for name in (FRESH_KEPT, COPY, NEW)):
            wrong.append("F, F0 or N left")
        if plant.role == "second name" and not once.linked(PLANT, SECOND_NAME):
            wrong.append("P parted from its second name")
        if wrong:
            raise AssertionError(f"{case.scenario.name}: a clean run leaves plant {plant.key} wrong: "
                                 f"{', '.join(wrong)}")
        if not plant.restore and plant.twice != plant.once:
            raise AssertionError(f"{case.scenario.name}: a second clean update changed plant {plant.key}")


def padded(new, old):
    """T followed by zero bytes up to O's length (the in-place write before its truncate)."""
    return new + bytes(max(0, len(old) - len(new)))


def is_mix(data, old, new):
    """Byte by byte O's or the padded T's byte (or zero, past O's end): a power cut inside
    the in-place write."""
    wide = padded(new, old)
    if len(data) not in (len(old), len(wide), len(new)):
        return False
    for i, byte in enumerate(data):
        choices = (old[i] if i < len(old) else 0, wide[i] if i < len(wide) else 0)
        if byte not in choices:
            return False
    return True


# The one case where a plant is changed without its previous bytes kept: a directory that
# takes no new file at all (access denied, or read-only), said on the plant's result.
NOT_KEPT_NO_NEW_FILE = re.compile(r"Fassung nicht aufbewahrt \((Zugriff verweigert|[^)]*schreibgeschützt)")


def unkept(plant, tree):
    """What a clean run leaves of `plant` where its previous bytes could not be kept: the
    new content, and the kept file as it was."""
    files = {name: data for name, data in tree.files if name != KEPT}
    if plant.earlier_kept is not None:
        files[KEPT] = plant.earlier_kept
    return Tree.make(files, [{n for n in group if n in files} for group in tree.links])


def broken_after_failure(plant, tree, windows, not_kept=False):
    """What a run ended by a failed call (no kill) broke of one plant: P is O or T, never
    anything else; O stands in P, K or F; K is K0 while P holds O, and K0 or O once P
    holds T; for a restore, T (the kept content) stands in P or K. `not_kept`: the run
    said that the directory takes no new file, the one case where O may go."""
    files = dict(tree.files)
    p, k, f = files.get(PLANT), files.get(KEPT), files.get(FRESH_KEPT)
    broke = []
    if p is None:
        broke.append("P missing")
    elif p not in (plant.old, plant.new):
        broke.append("P holds neither O nor T")
    if plant.old not in (p, k, f) and not not_kept:
        broke.append("O in none of P, K, F")
    if k not in (plant.earlier_kept, plant.old):
        broke.append("K neither K0 nor O" + (" (missing)" if k is None else ""))
    elif p == plant.old and k != plant.earlier_kept:
        broke.append("K no longer K0, though P still holds O")
    if plant.restore and plant.new not in (p, k):
        broke.append("T (the kept content) in neither P nor K")
    if plant.role == "second name" and p is not None and not tree.linked(PLANT, SECOND_NAME):
        broke.append("P parted from its second name")
    return broke


def broken_after_crash(plant, tree, windows):
    """What a kill or a power cut broke of one plant, before the next run: O whole in P, F
    or K; P is O, T, T and zeros, or (inside the in-place write) a mix of O and T with F
    holding O and N holding T; K is K0 or O; on Windows P may be missing only while N
    holds T or F holds O; for a restore, T stands in P, K or N."""
    files = dict(tree.files)
    p, k, f, n = files.get(PLANT), files.get(KEPT), files.get(FRESH_KEPT), files.get(NEW)
    old, new = plant.old, plant.new
    broke = []
    if old not in (p, f, k):
        broke.append("O in none of P, F, K")
    if p is None:
        if not windows:
            broke.append("P missing")
        elif n != new and f != old:
            broke.append("P missing, and neither N holds T nor F O")
    elif p not in (old, new, padded(new, old)):
        if not is_mix(p, old, new):
            broke.append("P holds neither O, T, T and zeros, nor a mix of O and T")
        elif f != old or n != new:
            broke.append("P a mix of O and T without F holding O and N holding T")
    if k not in (plant.earlier_kept, old):
        broke.append("K neither K0 nor O" + (" (missing)" if k is None else ""))
    if plant.restore and new not in (p, k, n):
        broke.append("T (the kept content) in none of P, K, N")
    if plant.role == "second name" and p is not None and not tree.linked(PLANT, SECOND_NAME):
        broke.append("P parted from its second name")
    return broke


# The temporary name Wine's ReplaceFileW gives the replaced file for a moment (Windows'
# own ReplaceFileW makes none): a power cut may leave it, which is Wine's and not ours.
WINE_TEMPORARY = re.compile(r"^rf[0-9a-f]{1,8}\.tmp$")


def without_wine_temporary(tree):
    files = {path: data for path, data in tree.files if not WINE_TEMPORARY.match(path)}
    return Tree.make(files, [{p for p in group if p in files} for group in tree.links])


def broken_after_next_run(case, before, run, after, not_kept=()):
    """What the next clean run over a state left wrong: it must end as a clean run from
    the start does (0), where that one ends. Where the state's P no longer holds O, the run in flight had
    done its work, and a second restore may undo it: then what two clean runs leave
    counts too. Wine's own temporary name is left out (see WINE_TEMPORARY). For the
    plants in `not_kept` (changed without a kept copy, as their result said) the earlier
    kept file stays where O would have gone."""
    broke = []
    if run.status not in case.statuses:
        said = (run.err.strip().splitlines() or [""])[-1][:300]
        broke.append(f"the next run ended with {run.status} ({said!r})")
    for plant in case.plants:
        got = without_wine_temporary(after.plant(plant.key))
        done = before.plant(plant.key)[PLANT] != plant.old
        if got == plant.once or (done and got == plant.twice):
            continue
        if plant.key in not_kept and got == unkept(plant, plant.once):
            continue
        broke.append(f"plant {plant.key} after the next run: {describe_difference(got, plant.once, plant)}")
    outside = {path: data for path, data in after.files if not path.startswith("@_ANL")}
    if outside != {path: data for path, data in case.before.files if not path.startswith("@_ANL")}:
        broke.append("files outside the plants' directories changed")
    return broke


def names_a_file(companion, inst, err):
    """Whether an error names a file of the installation: by its path as the companion
    shows paths, or the INI by its name."""
    return companion.dir_argument(inst) in err or INI in err


# --- strace's traces -----------------------------------------------------------------


@dataclass
class Call:
    pid: int
    name: str
    args: list  # the arguments as strace shows them
    result: str  # what follows " = ", "" where the call did not return
    stack: list = field(default_factory=list)  # with -k: the frames, innermost first
    index: int = 0  # position in the trace


LINE = re.compile(r"^(?:(\d+)\s+)?(.*)$")
RESUMED = re.compile(r"^<\.\.\. ([\w]+) resumed>(.*)$")


def split_args(text):
    """The top-level arguments of strace's `name(args) = result` text, and the result."""
    depth, quoted, escaped, start, args = 0, False, False, 0, []
    for i, char in enumerate(text):
        if quoted:
            if escaped:
                escaped = False
            elif char == "\\":
                escaped = True
            elif char == '"':
                quoted = False
            continue
        if char == '"':
            quoted = True
        elif char in "([{<":
            depth += 1
        elif char in ")]}>":
            if depth == 0 and char == ")":
                args.append(text[start:i].strip())
                rest = text[i + 1:]
                match = re.match(r"\s*=\s*(.*)$", rest)
                return [a for a in args if a], (match.group(1) if match else "")
            depth -= 1
        elif char == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
    return [a for a in args if a], ""


def parse_trace(path):
    """The calls in a trace of strace -f (with or without -y, -xx, -k), in the order they
    completed; an interrupted call is joined with its resumption. Exits as (pid, how)."""
    calls, exits, pending = [], {}, {}
    last = None
    for line in Path(path).read_text(errors="replace").splitlines():
        if line.startswith(" > "):
            if last is not None:
                last.stack.append(line[3:])
            continue
        match = LINE.match(line)
        if not match:
            continue
        pid, text = int(match.group(1) or 0), match.group(2)
        if text.startswith("+++ "):
            exits[pid] = text.strip("+ ")
            continue
        if text.startswith("---"):
            continue
        resumed = RESUMED.match(text)
        if resumed:
            name, rest = resumed.group(1), resumed.group(2)
            text = pending.pop(pid, name + "(") + rest
        elif text.endswith("<unfinished ...>"):
            pending[pid] = text[:-len("<unfinished ...>")]
            continue
        paren = text.find("(")
        if paren <= 0:
            continue
        args, result = split_args(text[paren + 1:])
        last = Call(pid, text[:paren], args, result, index=len(calls))
        calls.append(last)
    return calls, exits


STRING = re.compile(r'^"((?:[^"\\]|\\.)*)"')


def unescape(text):
    """strace's quoted string (with -xx every byte is \\xHH) as bytes."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            code = text[i + 1]
            if code == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            simple = {"n": 10, "t": 9, "r": 13, "v": 11, "f": 12, '"': 34, "\\": 92}
            if code in simple:
                out.append(simple[code])
                i += 2
                continue
            digits = re.match(r"[0-7]{1,3}", text[i + 1:])
            if digits:
                out.append(int(digits.group(0), 8))
                i += 1 + len(digits.group(0))
                continue
        out.extend(text[i].encode("utf-8", errors="surrogateescape"))
        i += 1
    return bytes(out)


def string_arg(arg):
    match = STRING.match(arg)
    return unescape(match.group(1)) if match else None


FD = re.compile(r"^(-?\d+|AT_FDCWD)(?:<(.*)>)?(\(deleted\))?$", re.S)


def fd_arg(arg):
    """A descriptor as strace -y shows it: (number or None for AT_FDCWD, path, deleted)."""
    match = FD.match(arg)
    if not match:
        return None, None, False
    number = None if match.group(1) == "AT_FDCWD" else int(match.group(1))
    path = unescape(match.group(2)).decode("utf-8", errors="surrogateescape") if match.group(2) else None
    return number, path, bool(match.group(3))


def failed(call):
    return call.result.startswith("-1 ") or call.result.startswith("?")
