#!/usr/bin/env python3
"""Rewrites a zip or .tar.gz package so that its bytes depend on its files' contents alone.

  normalize_archive.py EPOCH ARCHIVE...

cpack's archives carry what the packing machine and moment had: each entry's times
(modification, access and change), the packer's user and group, the umask's permissions,
the time in the gzip header. Here every entry takes the time EPOCH (seconds since 1970,
the commit's), owner 0/0 ("root"), mode 0755 if it is executable by anyone and 0644
otherwise (directories 0755); entries are sorted by name, and nothing else is stored.
The contents stay byte for byte; the archive is replaced only once the new one is
written whole.
"""

import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def normal_mode(mode, is_directory):
    return 0o755 if is_directory or mode & 0o111 else 0o644


def dos_time(epoch):
    # A zip entry's time has no time zone: the UTC time, as every unpacker shows the
    # same then. The format starts in 1980 and counts seconds in twos.
    epoch = max(epoch, 315532800)
    return time.gmtime(epoch - epoch % 2)[:6]


def normalize_zip(path, epoch):
    with zipfile.ZipFile(path) as source:
        entries = sorted(source.infolist(), key=lambda info: info.filename)
        contents = [(info, source.read(info)) for info in entries]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as target:
        for info, data in contents:
            is_directory = info.is_dir()
            entry = zipfile.ZipInfo(info.filename, date_time=dos_time(epoch))
            entry.create_system = 3  # Unix, so that unpackers take the mode below
            entry.external_attr = ((0o040000 if is_directory else 0o100000) |
                                   normal_mode(info.external_attr >> 16, is_directory)) << 16
            if is_directory:
                entry.external_attr |= 0x10  # the MS-DOS directory bit
            entry.compress_type = zipfile.ZIP_STORED if is_directory else zipfile.ZIP_DEFLATED
            target.writestr(entry, data, compresslevel=9)
    return out.getvalue()


def normalize_tar_gz(path, epoch):
    with tarfile.open(path, "r:gz") as source:
        members = sorted(source.getmembers(), key=lambda member: member.name)
        contents = [(member, source.extractfile(member).read() if member.isfile() else None)
                    for member in members]
    tar_bytes = io.BytesIO()
    with tarfile.open(fileobj=tar_bytes, mode="w", format=tarfile.GNU_FORMAT) as target:
        for member, data in contents:
            if not (member.isfile() or member.isdir() or member.issym()):
                raise SystemExit(f"normalize_archive: {path}: unexpected entry {member.name}")
            entry = tarfile.TarInfo(member.name)
            entry.type = member.type
            entry.linkname = member.linkname
            entry.mode = normal_mode(member.mode, member.isdir())
            entry.mtime = epoch
            entry.uid = entry.gid = 0
            entry.uname = entry.gname = "root"
            entry.size = len(data) if data is not None else 0
            target.addfile(entry, io.BytesIO(data) if data is not None else None)
    out = io.BytesIO()
    # No file name in the gzip header, and the commit's time.
    with gzip.GzipFile(filename="", fileobj=out, mode="wb", compresslevel=9, mtime=epoch) as compressed:
        compressed.write(tar_bytes.getvalue())
    return out.getvalue()


def main(argv):
    if len(argv) < 3 or not argv[1].isdigit():
        raise SystemExit("usage: normalize_archive.py EPOCH ARCHIVE...")
    epoch = int(argv[1])
    for path in argv[2:]:
        if path.endswith(".zip"):
            data = normalize_zip(path, epoch)
        elif path.endswith(".tar.gz"):
            data = normalize_tar_gz(path, epoch)
        else:
            raise SystemExit(f"normalize_archive: {path}: neither .zip nor .tar.gz")
        written = path + ".normalized"
        with open(written, "wb") as out:
            out.write(data)
        os.replace(written, path)


if __name__ == "__main__":
    main(sys.argv)
