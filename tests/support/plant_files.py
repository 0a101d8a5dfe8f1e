"""The plants' files as the Python harnesses lay them out and read them back (tests/realfs/,
tests/share/, tests/realcalls/): the names the tool gives them, a record built by poking
bytes (never through the code under test), the stale plant an update rewrites, an
installation with its KLUVAGETSERVER.INI, and the files below one.
"""

import os
from dataclasses import dataclass
from pathlib import Path

RECORD = 178
INI = "KLUVAGETSERVER.INI"
PLANT = "QELT32.QDX"
KEPT = "QELT32.QDX.mod_qelt-alt"  # the kept previous file
FRESH_KEPT = ".QELT32.QDX.mod_qelt-alt-neu"  # the previous bytes of a run in flight
COPY = ".QELT32.QDX.mod_qelt-kopie"  # a copy of the previous bytes while it is written
NEW = ".QELT32.QDX.mod_qelt-neu"  # the new content, whole and flushed
SECOND_NAME = "ZWEITNAME.QDX"  # a hard link the fixtures give a plant file, which forces the update in place


def record(number, group, name):
    """One 178-byte record: number and group (uint16, little-endian), the name (length
    byte, Windows-1252), the rest zero."""
    text = name.encode("cp1252")
    data = bytearray(RECORD)
    data[0:2] = number.to_bytes(2, "little")
    data[2:4] = group.to_bytes(2, "little")
    data[4] = len(text)
    data[5:5 + len(text)] = text
    return bytes(data)


def stale_plant(unit="m³/d", doubled=None):
    """Parameters 20 down to 1 ("Messwert N UNIT") and the special calculations in group 6
    under old names, out of order: the update rewrites the file. With `doubled`, a record
    numbered 5 under that name stands fourth as well; the rewrite drops it (the later
    record of a number wins), so that the file gets one record shorter."""
    records = [record(n, 1 + n % 3, f"Messwert {n} {unit}") for n in range(20, 0, -1)]
    if doubled is not None:
        records.insert(3, record(5, 2, doubled))
    records += [record(n, 6, f"Sonderberechnung {n - 180}") for n in range(181, 189)]
    return b"".join(records)


def plant_directory(inst, key):
    return Path(inst) / f"@_ANL{key}"


@dataclass(frozen=True)
class PlantFiles:
    """What a plant's directory holds before a run."""

    key: object  # its number in KLUVAGETSERVER.INI
    name: str
    content: bytes  # its file (O)
    kept: bytes = None  # its kept file (K0), None for none
    second_name: bool = False  # its file has a second name (SECOND_NAME), a hard link


def lay_out(inst, plants):
    """A new installation: KLUVAGETSERVER.INI naming each of `plants` (PlantFiles), and
    each plant's directory. The plants' files by key."""
    inst = Path(inst)
    inst.mkdir(parents=True)
    lines = ["[Multi]"] + [f"Anlage{p.key}={p.name}" for p in plants]
    (inst / INI).write_bytes(("\r\n".join(lines) + "\r\n").encode("cp1252"))
    files = {}
    for plant in plants:
        directory = plant_directory(inst, plant.key)
        directory.mkdir()
        path = files[plant.key] = directory / PLANT
        path.write_bytes(plant.content)
        if plant.second_name:
            os.link(path, directory / SECOND_NAME)
        if plant.kept is not None:
            (directory / KEPT).write_bytes(plant.kept)
    return files


def files_below(inst):
    """Every file below `inst` by its relative path (with '/'): its bytes."""
    files = {}
    for directory, _, names in os.walk(inst):
        for name in names:
            path = Path(directory) / name
            files[path.relative_to(inst).as_posix()] = path.read_bytes()
    return files


def differing(first, second):
    """The paths of two files_below() results that differ: those only one holds, then
    those both hold with other bytes."""
    both = set(first) & set(second)
    return sorted(set(first) ^ set(second)) + sorted(name for name in both if first[name] != second[name])
