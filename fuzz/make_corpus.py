#!/usr/bin/env python3
"""Writes the seed corpus of the parameter-file fuzzer into fuzz/corpus/.

Each seed is a small parameter file: 178-byte records, little-endian numbers, names
with a length byte. The unnamed bytes carry a pattern, so that the fuzzer starts from
records whose carried-over bytes can be told apart.
"""
import pathlib
import struct

RECORD = 178
OUT = pathlib.Path(__file__).resolve().parent / "corpus"


def record(number, group, name=b"", seed=0):
    data = bytearray((i * 7 + seed * 31 + 1) & 0xFF for i in range(RECORD))
    data[0:4] = struct.pack("<HH", number, group)
    data[4] = len(name)
    data[5:5 + len(name)] = name
    return bytes(data)


def with_byte(data, offset, value):
    return data[:offset] + bytes([value]) + data[offset + 1:]


def records(*parts):
    return b"".join(parts)


def numbered(first, last, group=lambda i: 1 + (i - 1) % 3):
    return records(*(record(i, group(i), b"Messwert %d" % i, i) for i in range(first, last + 1)))


SPECIALS = [b"Anz.TW/Sum.MW-Tage", b"Gesamtzulauf m\xb3", b"Schmutzwasser m\xb3", b"TW-Zulauf m\xb3/d",
            b"Fremdwasser %", b"TW-Zulauf m\xb3/h", b"frei", b"MW-Zulauf m\xb3/h"]

SEEDS = {
    "empty": b"",
    "one_record": record(1, 1, b"eins"),
    "one_record_and_a_byte": record(1, 1, b"eins") + b"\x2a",
    "ten_records": numbered(1, 10),
    "duplicate_and_empty": records(record(5, 1, b"fuenf", 1), record(0, 0), record(5, 2, b"fuenf neu", 2),
                                   record(3, 1, b"drei", 3)),
    "specials_group_7": records(numbered(1, 4),
                                *(record(181 + k, 7, SPECIALS[k], 20 + k) for k in range(8))),
    "special_group_0": records(record(1, 5, b"eins"), record(183, 0, b"Gesamtzulauf m\xb3 alt")),
    "later_special_decides": records(record(181, 7, b"a"), record(2, 2, b"b"), record(183, 0, b"c")),
    "number_251": records(numbered(1, 10), record(251, 1, b"hoch")),
    "number_254": records(record(1, 1), record(254, 1)),
    "group_100": records(record(1, 100, b"voll"), record(2, 3)),
    "group_101": records(record(1, 1), record(0, 0), record(3, 101)),
    "name_length_255": with_byte(record(7, 1, b"x" * 30), 4, 0xFF),
    # Past the 249th record nothing is read: neither the duplicate nor the group 101 may count.
    "records_250": numbered(1, 249, group=lambda i: 1) + record(5, 101, b"zu spaet", 99),
}


def main():
    OUT.mkdir(exist_ok=True)
    for name, content in SEEDS.items():
        (OUT / name).write_bytes(content)


if __name__ == "__main__":
    main()
