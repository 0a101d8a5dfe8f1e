"""A real SMB share on this machine: Samba's smbd with a configuration, state and user of
its own, in a network namespace of its own, mounted through smbnetfs (FUSE and
libsmbclient). The share test (share_test.py) and the benchmark on a delayed link
(bench/share_real/) both build on it.

Everything started here lives in a network namespace whose name follows from the work
directory, and the mount point lies below that directory: take_away() ends every process
in those namespaces, unmounts and deletes the namespaces, also what a killed earlier run
with the same work directory left.
"""

import hashlib
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

# harness, under tests/support.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

import harness  # noqa: E402

SERVER = "kluvasrv"  # the server's name in the UNC path under Wine
SHARE = "anlagen"
USER = "root"  # the server's one tdbsam user; smbd maps it to the local root
PASSWORD = "kluva-share-test"


def run(argv, timeout=120, **kwargs):
    return subprocess.run([str(a) for a in argv], stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                          **kwargs)


def must(argv, **kwargs):
    result = run(argv, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, argv))} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace')}")
    return result


def wait_for(what, condition, seconds=60):
    """Waits for `condition()` to hold (the event itself, looked at again and again)."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError(f"{seconds} s passed and still not: {what}")
        time.sleep(0.05)


def tag(work):
    """A short name for the work directory, the same in every run over it."""
    return hashlib.sha1(str(Path(work).resolve()).encode()).hexdigest()[:8]


def impacket_python():
    """A Python that has Debian's impacket (the second SMB client), or None."""
    for python in (sys.executable, "/usr/bin/python3"):
        if python and os.path.exists(python) and run([python, "-c", "import impacket.smbconnection"]).returncode == 0:
            return python
    return None


def why_not(extra_tools=()):
    """The reason this machine cannot hold the share, or None."""
    tools = ["smbd", "smbpasswd", "smbstatus", "smbnetfs", "nsenter", "ip", *extra_tools]
    reason = harness.why_no_mount("a network namespace, smbd on port 445 and a FUSE mount need root",
                                  "has no namespaces or mounts", tools, "share")
    if reason:
        return reason
    if impacket_python() is None:
        return "no Python with impacket (scripts/deps share installs python3-impacket)"
    probe = f"qelt-share-probe-{os.getpid()}"
    made = run(["ip", "netns", "add", probe])
    run(["ip", "netns", "delete", probe])
    if made.returncode != 0:
        return f"cannot make a network namespace: {made.stderr.decode(errors='replace').strip()}"
    return None


# --- network namespaces, and everything in them --------------------------------------------


class Namespace:
    def __init__(self, name):
        self.name = name
        self.path = Path("/run/netns") / name

    def exists(self):
        return self.path.exists()

    def make(self):
        must(["ip", "netns", "add", self.name])
        must(["ip", "-n", self.name, "link", "set", "lo", "up"])

    def enter(self, argv):
        """`argv` run inside the namespace."""
        return ["nsenter", f"--net={self.path}", *map(str, argv)]

    def processes(self):
        """Every process whose network namespace this is: all of them were started here."""
        try:
            mine = f"net:[{os.stat(self.path).st_ino}]"
        except OSError:
            return []
        found = []
        for process in Path("/proc").iterdir():
            if process.name.isdigit() and int(process.name) != os.getpid():
                try:
                    if os.readlink(process / "ns" / "net") == mine:
                        found.append(int(process.name))
                except OSError:  # gone meanwhile
                    continue
        return found

    def end_processes(self):
        for signum in (signal.SIGTERM, signal.SIGKILL):
            for pid in self.processes():
                try:
                    os.kill(pid, signum)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 10
            while self.processes() and time.monotonic() < deadline:
                time.sleep(0.05)
            if not self.processes():
                return

    def take_away(self):
        if self.exists():
            self.end_processes()
            run(["ip", "netns", "delete", self.name])


def mounted_below(directory):
    """Mount points below `directory`, deepest first, from the kernel's table (a FUSE mount
    whose process has died is still listed there)."""
    prefix = str(Path(directory).resolve()) + "/"
    points = []
    for line in Path("/proc/self/mounts").read_text().splitlines():
        point = line.split()[1].replace("\\040", " ")
        if point.startswith(prefix):
            points.append(point)
    return sorted(points, key=len, reverse=True)


def unmount_below(directory):
    for point in mounted_below(directory):
        if run(["umount", point]).returncode != 0:
            run(["umount", "--lazy", point])


# --- the server -----------------------------------------------------------------------------


class Server:
    """smbd in `namespace`, listening on `address`:445 only, exporting WORK/export as
    \\\\server\\anlagen. Its state, locks, caches, passwords and pid files all lie in WORK/smbd;
    its profile counters count every SMB2 request (`profile()`)."""

    def __init__(self, work, namespace, address="127.0.0.1", interface="lo"):
        self.namespace, self.address = namespace, address
        self.root = Path(work) / "smbd"
        self.export = Path(work) / "export"
        self.conf = self.root / "smb.conf"
        self.interface = interface

    def start(self):
        for sub in ("state", "lock", "cache", "private", "pid", "ncalrpc", "log"):
            (self.root / sub).mkdir(parents=True, exist_ok=True)
        self.export.mkdir(parents=True, exist_ok=True)
        directories = {name: self.root / name for name in ("state", "lock", "cache", "pid")}
        self.conf.write_text(f"""[global]
  netbios name = KLUVASRV
  workgroup = WORKGROUP
  server role = standalone server
  interfaces = {self.address}/{32 if ':' not in self.address else 128}
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  state directory = {directories['state']}
  lock directory = {directories['lock']}
  cache directory = {directories['cache']}
  pid directory = {directories['pid']}
  private dir = {self.root / 'private'}
  ncalrpc dir = {self.root / 'ncalrpc'}
  passdb backend = tdbsam:{self.root / 'private' / 'passdb.tdb'}
  log file = {self.root / 'log' / 'smbd.log'}
  log level = 1
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = SMB2_02
  smbd profiling level = count
[{SHARE}]
  path = {self.export}
  read only = no
""")
        result = subprocess.run(["smbpasswd", "-c", str(self.conf), "-s", "-a", USER],
                                input=f"{PASSWORD}\n{PASSWORD}\n".encode(), capture_output=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"smbpasswd failed: {result.stderr.decode(errors='replace')}")
        log = open(self.root / "log" / "smbd.out", "ab")
        subprocess.Popen(self.namespace.enter(["smbd", "--foreground", "--no-process-group", "--debug-stdout",
                                               "-s", self.conf]),
                         stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        log.close()
        wait_for(f"smbd listening on {self.address}:445", self.listening)

    def listening(self):
        listed = run(self.namespace.enter(["ss", "-Hltn", "sport", "=", ":445"]))
        return listed.returncode == 0 and self.address in listed.stdout.decode()

    def status(self, *options):
        return must(["smbstatus", "-s", self.conf, *options]).stdout.decode(errors="replace")

    def open_files(self):
        """The paths (relative to the export) that some client holds open."""
        names = []
        for line in self.status("-L").splitlines():
            if str(self.export) in line:
                names.append(line.split(str(self.export), 1)[1].strip().split("   ")[0])
        return names

    def profile(self):
        """smbd's counters: the number of each SMB2 request it has answered."""
        counts = {}
        for line in self.status("--profile").splitlines():
            name, _, value = line.partition(":")
            if name.startswith("smb2_") and name.endswith("_count"):
                counts[name[len("smb2_"):-len("_count")]] = int(value)
        return counts


# --- the client -----------------------------------------------------------------------------


class Mount:
    """smbnetfs, started in `namespace`, mounted at WORK/mnt; the share is `path`.

    Set for this client's own faults (docs/tests.md):
    - max_retry_count 0: a call that kills a worker (a refused open, a listxattr) is not
      tried twice more, two seconds apart, before it answers EIO;
    - neg_cache_timeout 1: after such a call every call to the same server answers EIO
      from the negative cache for that many milliseconds (3000 by default). Turning the
      cache off ("neg_cache false") hangs smbnetfs at start (it takes its own lock twice).
    """

    def __init__(self, work, namespace, server_address="127.0.0.1"):
        self.namespace = namespace
        self.root = Path(work) / "smbnetfs"
        self.point = Path(work) / "mnt"
        self.path = self.point / server_address / SHARE

    def start(self):
        home = self.root / "home"
        (home / ".smb").mkdir(parents=True, exist_ok=True)
        client = self.root / "client"
        for sub in ("state", "lock", "cache", "private", "pid"):
            (client / sub).mkdir(parents=True, exist_ok=True)
        # libsmbclient reads $HOME/.smb/smb.conf: its caches stay here too.
        (home / ".smb" / "smb.conf").write_text(f"""[global]
  workgroup = WORKGROUP
  state directory = {client / 'state'}
  lock directory = {client / 'lock'}
  cache directory = {client / 'cache'}
  private dir = {client / 'private'}
  pid directory = {client / 'pid'}
  name resolve order = host
  client min protocol = SMB2_02
""")
        conf = home / ".smb" / "smbnetfs.conf"
        conf.write_text(f"""smb_query_browsers "false"
use_libsecret "false"
max_retry_count 0
neg_cache_timeout 1
log_file "{self.root / 'smbnetfs.log'}"
auth "{USER}" "{PASSWORD}"
""")
        os.chmod(conf, 0o600)  # smbnetfs ignores an "auth" line others can read
        self.point.mkdir(parents=True, exist_ok=True)
        environment = dict(os.environ, HOME=str(home))
        must(self.namespace.enter(["smbnetfs", self.point, "-o", f"config={conf}"]), env=environment, timeout=60)
        wait_for(f"{self.path} answering", self.answering)

    def answering(self):
        try:
            os.stat(self.path)
            return True
        except OSError:
            return False


def settle(server, mount, case, held=()):
    """Waits until the mount answers and the server holds no file of `case` (a directory
    of the export) open but `held`: the client closes a file on the server only after the
    companion has exited (FUSE releases a file on its own time)."""
    wait_for(f"{mount.path / case} answering", mount.answering)
    prefix = case + "/"

    def closed():
        return all(name in held for name in server.open_files() if name.startswith(prefix))

    wait_for(f"the server holding no file of {case} open but {list(held)}", closed)


# --- the companion on the share ----------------------------------------------------------------


# smbnetfs ends its worker on a successful listxattr, and the file's next calls then fail:
# the Linux companion's calls to list a file's extended attributes answer "not supported",
# as a client without them would (strace's fault injection, which fails the call itself and
# nothing else; its seccomp filter stops the program at those calls alone). Wine lists none.
# LeakSanitizer stops the program's threads through ptrace, which strace holds: in the
# sanitizer build the traced run looks for no leaks.
NO_XATTR_LIST = ["strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null",
                 "-E", f"ASAN_OPTIONS={os.environ.get('ASAN_OPTIONS', '')}:detect_leaks=0",
                 "-e", "trace=flistxattr,listxattr,llistxattr",
                 "-e", "inject=flistxattr,listxattr,llistxattr:error=EOPNOTSUPP"]


def companion_argv(program, wine, directory, options=()):
    """The companion `program` run over `directory`: under Wine's loader `wine`, or the
    Linux one with no extended attributes to list (NO_XATTR_LIST)."""
    return ([wine] if wine else NO_XATTR_LIST) + [program, "--dir", directory, *options]


def unc_path(case):
    """\\\\kluvasrv\\anlagen\\CASE: the export's directory `case` as Windows programs name it."""
    return f"\\\\{SERVER}\\{SHARE}\\{case}"


def unc_link():
    """The link in the Wine prefix of the environment that makes the UNC path name the mount."""
    prefix = Path(os.environ.get("WINEPREFIX", Path.home() / ".wine"))
    return prefix / "dosdevices" / "unc" / SERVER / SHARE


def set_unc_link(link, mount):
    """`link` (unc_link()) to the mount, in place of whatever it named before."""
    link.parent.mkdir(parents=True, exist_ok=True)
    if link.is_symlink() or link.exists():
        link.unlink()
    link.symlink_to(mount.path)


def take_away(work, namespaces, wine_link=None):
    """Everything a run with this work directory starts, also after a kill of an earlier one."""
    unmount_below(work)
    for namespace in namespaces:
        namespace.take_away()
    unmount_below(work)
    if wine_link is not None and wine_link.is_symlink() and str(Path(work).resolve()) in os.readlink(wine_link):
        wine_link.unlink()
