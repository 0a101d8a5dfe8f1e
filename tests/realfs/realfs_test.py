#!/usr/bin/env python3
"""The companion on a real file system other than the machine's own: a small image of
NTFS (ntfs-3g), exFAT (exfat-fuse, on a loop device) or FAT (fusefat), mounted through
FUSE below WORK.

  realfs_test.py ntfs|exfat|fat WORK COMPANION [WINE]

COMPANION is mod_qelt_cli, or with WINE (Wine's loader) mod_qelt_cli.exe, run under the
WINEPREFIX of the environment. An installation with a changed plant, an up-to-date one,
one with a second name (where the file system has hard links) and a read-only one (where
it keeps modes) goes through an update, a second run and a restore, on the image and, as
the reference, in WORK on the machine's own file system. After each run the exit status,
the output and every file's bytes must be the reference's, and each plant's file and kept
file what the run leaves; at the end the image, unmounted, checked and mounted again,
must hold the same bytes.

Exits with 77 (CTest's skip) and one line saying why where the machine cannot mount the
image: not root, no /dev/fuse, no loop device, a tool missing. Mounts and loop devices
are always taken away again, also those a killed earlier run left in WORK.
"""

import os
import shutil
import stat
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

# The shared modules under tests/support, read without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

import harness  # noqa: E402
import plant_files  # noqa: E402
from harness import RESULT_LINE, STEPS, after_step, skip  # noqa: E402
from plant_files import KEPT, PLANT, RECORD, SECOND_NAME, differing, files_below, stale_plant  # noqa: E402


@dataclass(frozen=True)
class Kind:
    """A file system: how its image is made, mounted and checked, and what it keeps."""

    make: tuple  # the image's path is appended
    mount: tuple  # then the source (image or loop device) and the mount point
    check: tuple  # a read-only check of the unmounted image, or () where there is none
    loop_device: bool
    hard_links: bool
    keeps_modes: bool  # a file can be made read-only through its mode
    image_mib: int


KINDS = {
    # ntfs-3g's low-level side: through ntfs-3g itself a write under one name of a file
    # with two is not read under the other until the image is mounted again. Without
    # "permissions" every file shows as 0777 and chmod changes nothing.
    "ntfs": Kind(("mkfs.ntfs", "--quiet", "--fast", "--force"), ("lowntfs-3g", "-o", "permissions"), (), False,
                 True, True, 16),
    "exfat": Kind(("mkfs.exfat",), ("mount.exfat-fuse",), ("fsck.exfat", "-n"), True, False, False, 16),
    # FAT32 as on sticks; fusefat mounts read-only unless told "rw+".
    "fat": Kind(("mkfs.fat", "-F", "32"), ("fusefat", "-o", "rw+"), ("fsck.fat", "-n"), False, False, False, 40),
}


def fail(message):
    raise AssertionError(message)


def run(argv, **kwargs):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=120, **kwargs)


def must(argv):
    result = run(argv)
    if result.returncode != 0:
        fail(f"{' '.join(map(str, argv))} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result


# --- what this machine can do ---------------------------------------------------------


def why_not(kind):
    """The reason the machine cannot mount `kind`, or None."""
    tools = [kind.make[0], kind.mount[0], *kind.check[:1]] + (["losetup"] if kind.loop_device else [])
    return harness.why_no_mount("mounting an image needs root", "cannot mount", tools, "disks")


# --- mounts, always taken away --------------------------------------------------------


class Image:
    """The image below WORK, mounted at WORK/mnt; a loop device under it where needed."""

    def __init__(self, name, kind, work):
        self.name, self.kind = name, kind
        self.path = work / f"{name}.img"
        self.mount_point = work / "mnt"
        self.loop = None

    def make(self):
        with open(self.path, "wb") as image:
            image.truncate(self.kind.image_mib << 20)
        must([*self.kind.make, self.path])

    def mount(self):
        source = self.path
        if self.kind.loop_device:
            result = run(["losetup", "--find", "--show", self.path])
            if result.returncode != 0:
                skip(f"no loop device: {result.stderr.decode(errors='replace').strip()}")
            self.loop = result.stdout.decode().strip()
            source = self.loop
        self.mount_point.mkdir(exist_ok=True)
        must([*self.kind.mount, source, self.mount_point])

    def mounted(self):
        # From the kernel's table: a mount whose FUSE process has died is still listed
        # there, though every look at the mount point itself fails.
        escaped = str(self.mount_point).replace(" ", "\\040")
        return any(line.split()[1] == escaped for line in Path("/proc/self/mounts").read_text().splitlines())

    def holders(self):
        """The processes that hold the image, or its loop device, open."""
        held = {str(self.path)} | ({self.loop} if self.loop else set())
        found = []
        for process in Path("/proc").iterdir():
            if not process.name.isdigit():
                continue
            try:
                if any(os.readlink(fd) in held for fd in (process / "fd").iterdir()):
                    found.append(int(process.name))
            except OSError:  # gone meanwhile, or not ours to look at
                continue
        return found

    def unmount(self):
        """Unmounts and waits for the FUSE process to let go of the image. umount returns
        once the kernel has dropped the mount, but the process still writes what it kept
        back (fusefat its second FAT and the clean bit) before it exits; a check run in
        between sees a half-written image. True once nothing holds the image open."""
        if self.mounted():
            if run(["umount", self.mount_point]).returncode != 0:
                run(["umount", "--lazy", self.mount_point])
        deadline = time.monotonic() + 60
        while self.holders() and time.monotonic() < deadline:
            time.sleep(0.05)
        released = not self.holders()
        if self.loop:
            run(["losetup", "--detach", self.loop])
            self.loop = None
        return released

    def unmount_left_over(self):
        """A killed earlier run's mount and loop device of this image."""
        self.unmount()
        if not shutil.which("losetup"):
            return
        listed = run(["losetup", "--noheadings", "--output", "NAME", "--associated", self.path])
        for device in listed.stdout.decode().split() if listed.returncode == 0 else []:
            run(["losetup", "--detach", device])


# --- the installation -------------------------------------------------------------------


def planted_kept(content):
    """The kept file a read-only plant is given before the runs: its first three records."""
    return content[:RECORD * 3]


@dataclass(frozen=True)
class Plant:
    key: str  # its number in KLUVAGETSERVER.INI
    name: str
    role: str  # changed, current (up to date), second name, read-only

    @property
    def changes(self):
        """Whether the update rewrites its file."""
        return self.role in ("changed", "second name")


def plants_for(kind):
    roles = ["changed", "current"] + ["second name"] * kind.hard_links + ["read-only"] * kind.keeps_modes
    # The read-only plant comes last: whatever a run does with it, the others have been reached.
    names = {"changed": "Geändert", "current": "Aktuell", "second name": "Zweiter Name",
             "read-only": "Schreibgeschützt"}
    return [Plant(str(n), names[role], role) for n, role in enumerate(roles, start=1)]


def lay_out(inst, plants, contents):
    """The installation: KLUVAGETSERVER.INI and each plant's file; a read-only plant has
    a kept file of its own and a plant with a second name its link."""
    files = plant_files.lay_out(inst, [
        plant_files.PlantFiles(p.key, p.name, contents[p.key],
                               kept=planted_kept(contents[p.key]) if p.role == "read-only" else None,
                               second_name=p.role == "second name") for p in plants])
    for plant in plants:
        if plant.role == "read-only":
            os.chmod(files[plant.key], 0o444)


# --- the runs -------------------------------------------------------------------------


class Companion:
    def __init__(self, program, wine):
        self.program, self.wine = program, wine

    def run(self, inst, options):
        directory = harness.dir_argument(inst, self.wine)
        argv = ([self.wine] if self.wine else []) + [self.program, "--dir", directory, *options]
        return harness.shown(run(argv, cwd="/"), directory)


def expected_state(plant, step, original, updated):
    """What the plant's file and kept file hold after `step`: (file, kept), None where
    the kept file must not exist. The read-only plant keeps the kept file it was given."""
    kept = planted_kept(original) if plant.role == "read-only" else None
    return after_step(step, plant.changes, original, updated, kept)


def check_step(step, plants, image_run, reference_run, image_files, reference_files, original, updated):
    if image_run != reference_run:
        fail(f"{step}: exit status or output differs from the machine's own file system:\n"
             f"on the image: {image_run}\nreference:    {reference_run}")
    if image_files != reference_files:
        fail(f"{step}: the files differ from the machine's own file system: "
             f"{differing(image_files, reference_files)}")
    left = [name for name in image_files if name.endswith("-neu")]
    if left:
        fail(f"{step}: temporary files left: {left}")
    sections = harness.plant_sections(image_run[1])
    for plant in plants:
        directory = f"@_ANL{plant.key}"
        want_file, want_kept = expected_state(plant, step, original[plant.key], updated.get(plant.key))
        if image_files.get(f"{directory}/{PLANT}") != want_file:
            fail(f"{step}: plant {plant.key} ({plant.name}): {PLANT} does not hold what it should")
        if image_files.get(f"{directory}/{KEPT}") != want_kept:
            fail(f"{step}: plant {plant.key} ({plant.name}): {KEPT} does not hold what it should")
        if plant.role == "second name" and image_files.get(f"{directory}/{SECOND_NAME}") != want_file:
            fail(f"{step}: plant {plant.key}: the second name no longer names the file")
        # The read-only plant's result is held against the reference only.
        line = RESULT_LINE[(step, plant.changes)] if plant.role != "read-only" else None
        if line and line not in sections.get(plant.key, ""):
            fail(f"{step}: plant {plant.key} ({plant.name}): no line '{line.strip()}' in\n"
                 f"{sections.get(plant.key)}")


# --- what the file system does ----------------------------------------------------------


def describe(mount_point, kind):
    """Checks the table's hard_links and keeps_modes against the file system and says
    what it does with modes, hard links and a rename over a file."""
    probe = mount_point / "probe"
    probe.mkdir()
    first, second = probe / "a", probe / "b"
    first.write_bytes(b"a")
    mode = stat.S_IMODE(first.stat().st_mode)
    try:
        os.link(first, second)
        links = "yes"
    except OSError as error:
        links = f"no ({os.strerror(error.errno)})"
    try:
        os.chmod(first, 0o444)
        after = stat.S_IMODE(first.stat().st_mode)
        chmod = f"0444 gives {after:04o}"
        os.chmod(first, 0o644)
    except OSError as error:
        after, chmod = mode, f"refused ({os.strerror(error.errno)})"
    new = probe / "c"
    new.write_bytes(b"c")
    os.rename(new, first)
    renamed = first.read_bytes() == b"c"
    shutil.rmtree(probe)
    print(f"{mount_point}: a new file's mode {mode:04o}; chmod {chmod}; hard links {links}; "
          f"rename over a file {'replaces it' if renamed else 'FAILED'}")
    if (links == "yes") != kind.hard_links:
        fail(f"hard links: the table says {kind.hard_links}, the file system {links}")
    if ((after & 0o222) == 0) != kind.keeps_modes:
        fail(f"modes: the table says {kind.keeps_modes}, chmod {chmod}")
    if not renamed:
        fail("a rename over a file did not replace it")


# --- the test -------------------------------------------------------------------------


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[1] not in KINDS:
        print(__doc__, file=sys.stderr)
        return 2
    name, work, program = sys.argv[1], Path(sys.argv[2]).resolve(), str(Path(sys.argv[3]).resolve())
    companion = Companion(program, sys.argv[4] if len(sys.argv) == 5 else None)
    kind = KINDS[name]
    harness.put_sbin_on_path()
    reason = why_not(kind)
    if reason:
        skip(reason)

    work.mkdir(parents=True, exist_ok=True)
    image = Image(name, kind, work)
    image.unmount_left_over()
    harness.raise_on_signals()
    try:
        for left in ("reference", "scratch"):
            shutil.rmtree(work / left, ignore_errors=True)
        image.make()
        image.mount()
        describe(image.mount_point, kind)
        test(kind, work, image, companion)
    finally:
        image.unmount()
    print(f"{name}: update, second run and restore as on the machine's own file system")
    return 0


def test(kind, work, image, companion):
    plants = plants_for(kind)
    # The up-to-date plant holds what the companion itself writes for the stale one.
    scratch = work / "scratch" / "inst"
    lay_out(scratch, [Plant("1", "Vorlauf", "changed")], {"1": stale_plant()})
    status, out, err = companion.run(scratch, ())
    if status != 0:
        fail(f"the companion's first run over a local copy ended with {status}:\n{out}{err}")
    original = {p.key: stale_plant() for p in plants}
    current = (plant_files.plant_directory(scratch, "1") / PLANT).read_bytes()
    original.update({p.key: current for p in plants if p.role == "current"})

    inst, reference = image.mount_point / "inst", work / "reference" / "inst"
    lay_out(inst, plants, original)
    lay_out(reference, plants, original)
    updated = {}
    for step, options in STEPS:
        image_run = companion.run(inst, options)
        reference_run = companion.run(reference, options)
        image_files = files_below(inst)
        if step == "update":
            updated = {p.key: image_files[f"@_ANL{p.key}/{PLANT}"] for p in plants}
            for plant in plants:
                if plant.changes and updated[plant.key] == original[plant.key]:
                    fail(f"update: plant {plant.key}'s file is unchanged")
        check_step(step, plants, image_run, reference_run, image_files, files_below(reference), original, updated)
        print(f"{step}: exit status {image_run[0]}, output and files as on the machine's own file system")

    # What the image holds once the file system has let go of it.
    last = files_below(inst)
    if not image.unmount():
        fail("a minute after the unmount, the file system's process still holds the image open")
    if kind.check:
        result = run([*kind.check, image.path])
        if result.returncode != 0:
            fail(f"{' '.join(kind.check)} finds the image damaged:\n{result.stdout.decode(errors='replace')}")
    image.mount()
    if files_below(inst) != last:
        fail("mounted again, the image holds other bytes than before it was unmounted")


if __name__ == "__main__":
    sys.exit(main())
