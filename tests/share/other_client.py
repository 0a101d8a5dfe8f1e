"""A second SMB client, as the plant software on another PC: holds one file of the share
open until told to let go, then reads it whole and closes it. Needs Debian's impacket.

  other_client.py ADDRESS USER PASSWORD SHARE PATH deny-write|lock OUT

deny-write  opens PATH for reading and allows others only to read (no write, no delete)
lock        opens PATH for reading and writing, allows others everything, and takes an
            exclusive SMB byte-range lock over the whole file

Prints "held" once the open (and the lock) stand, waits for a line on standard input,
then reads the file whole through the same handle, writes those bytes to OUT and closes.
Exits 1 on any failure, saying what failed.
"""

import sys

from impacket import smb3structs as smb2
from impacket.smbconnection import SMBConnection


def lock_whole_file(connection, tree, handle):
    """An exclusive lock over every byte, refused at once where another holds one. Sent by
    hand: impacket's own lock() does not build the lock elements on Python 3."""
    server = connection.getSMBServer()
    element = smb2.SMB2_LOCK_ELEMENT()
    element["Offset"] = 0
    element["Length"] = 0xFFFFFFFFFFFFFFFF
    element["Flags"] = smb2.SMB2_LOCKFLAG_EXCLUSIVE_LOCK | smb2.SMB2_LOCKFLAG_FAIL_IMMEDIATELY
    request = smb2.SMB2Lock()
    request["FileID"] = handle
    request["LockCount"] = 1
    request["LockSequence"] = 0
    request["Locks"] = element.getData()
    packet = server.SMB_PACKET()
    packet["Command"] = smb2.SMB2_LOCK
    packet["TreeID"] = tree
    packet["Data"] = request
    answer = server.recvSMB(server.sendSMB(packet))
    if answer["Status"] != 0:
        raise RuntimeError(f"the lock was refused (status 0x{answer['Status']:08x})")


def main():
    if len(sys.argv) != 8 or sys.argv[6] not in ("deny-write", "lock"):
        print(__doc__, file=sys.stderr)
        return 2
    address, user, password, share, path, mode, out = sys.argv[1:]
    connection = SMBConnection(address, address, sess_port=445)
    connection.login(user, password)
    tree = connection.connectTree(share)
    if mode == "deny-write":
        handle = connection.openFile(tree, path, desiredAccess=smb2.FILE_READ_DATA, shareMode=smb2.FILE_SHARE_READ)
    else:
        handle = connection.openFile(tree, path, desiredAccess=smb2.FILE_READ_DATA | smb2.FILE_WRITE_DATA,
                                     shareMode=smb2.FILE_SHARE_READ | smb2.FILE_SHARE_WRITE | smb2.FILE_SHARE_DELETE)
        lock_whole_file(connection, tree, handle)
    print("held", flush=True)
    sys.stdin.readline()
    content = b""
    while True:
        piece = connection.readFile(tree, handle, len(content), 65536)
        if not piece:
            break
        content += piece
        if len(piece) < 65536:
            break
    with open(out, "wb") as file:
        file.write(content)
    connection.closeFile(tree, handle)
    connection.logoff()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # the harness shows this line
        print(f"other_client: {type(error).__name__}: {error}", file=sys.stderr, flush=True)
        sys.exit(1)
