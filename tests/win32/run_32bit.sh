#!/usr/bin/env bash
# The 32-bit Windows programs under Wine's 32-bit side. This kernel cannot start 32-bit
# Linux programs, so Wine's 32-bit loader runs through qemu's user-mode emulator,
# registered with binfmt_misc only for this run (tests/win32/qemu_i386.sh). Two programs
# run:
#   1. the companion (mod_qelt_cli.exe) over the demo installation: its files, output and
#      exit status must be byte for byte those of the 64-bit companion over a fresh copy
#      of the same installation;
#   2. the window's batch through a real click on btOpen, the batch window tests of the
#      32-bit test program (qelt_win32_tests.exe, one process) on an X server of its own.
# The full suites run on the 64-bit build only.
#
#   tests/win32/run_32bit.sh [BUILD32 [BUILD64 [DEMO_BUILD]]]
#     BUILD32     the windows32 build (default build/windows32); its Wine prefix,
#                 BUILD32/wine (WINEARCH=win32), is made on the first run and kept
#     BUILD64     the windows build (default build/windows), whose prefix must exist:
#                 a 64-bit prefix made while qemu is registered sets up its 32-bit half
#                 under emulation, which takes minutes
#     DEMO_BUILD  a Linux build with make_demo_installation (default build/ci)
#
# Needs root for binfmt_misc unless qemu is registered for i386 already (then that
# registration is used and left as it is).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
build32=$(realpath -m "${1:-build/windows32}")
build64=$(realpath -m "${2:-build/windows}")
demo_build=$(realpath -m "${3:-build/ci}")

wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64
export WINEDEBUG=-all

fail() {
  echo "run_32bit: $*" >&2
  exit 1
}
for file in "$wine32" "$wine64" "$build32/bin/mod_qelt_cli.exe" "$build32/tests/win32/qelt_win32_tests.exe" \
  "$build64/bin/mod_qelt_cli.exe" "$demo_build/demo/make_demo_installation"; do
  [ -e "$file" ] || fail "$file is missing (scripts/deps windows installs Wine and qemu; build both windows presets)"
done
[ -f "$build64/wine/system.reg" ] || fail "the 64-bit prefix $build64/wine does not exist yet: make it before qemu is registered"

seconds() { date +%s; }
timings=()
timed() {
  local what=$1 start
  shift
  start=$(seconds)
  "$@"
  timings+=("$what: $(($(seconds) - start)) s")
}

work=$(mktemp -d)
registered=false
server32=false
x_dir="$build32/tests/win32/x"
cleanup() {
  local status=$?
  if $server32; then
    WINEPREFIX="$build32/wine" wineserver -k 2>/dev/null || true
  fi
  tests/win32/x_server.sh stop "$x_dir" || true
  if $registered; then
    tests/win32/qemu_i386.sh unregister || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# The reference: the 64-bit companion over a fresh demo installation, before qemu is
# registered. Both companions run in the same directory, $work/demo, so that the paths
# they name are the same.
"$demo_build/demo/make_demo_installation" "$work/pristine" >/dev/null
cp -r "$work/pristine" "$work/demo"
cp "$build64/bin/mod_qelt_cli.exe" "$work/demo/"
status64=0
(cd /tmp && WINEPREFIX="$build64/wine" "$wine64" "$work/demo/mod_qelt_cli.exe") </dev/null \
  >"$work/out64" 2>"$work/err64" || status64=$?
rm "$work/demo/mod_qelt_cli.exe"
mv "$work/demo" "$work/demo64"

# qemu for i386 programs, unless something on this machine has registered it already.
case "$(tests/win32/qemu_i386.sh register)" in
  registered)
    registered=true
    echo "== qemu registered for i386 programs (until this script ends)"
    ;;
  kept) echo "== qemu is registered for i386 programs already; that registration stays" ;;
  *) fail "qemu could not be registered for i386 programs" ;;
esac

# The 32-bit prefix, made once per build directory and marked as made once a program
# has run in it. Windows unmanaged, as in the 64-bit window tests: with no window
# manager Wine would wait for one whenever a window closes.
export WINEPREFIX="$build32/wine" WINEARCH=win32
made="$WINEPREFIX/.made-by-run_32bit"
wineserver -k 2>/dev/null || true
if [ ! -f "$made" ]; then
  echo "== making the 32-bit Wine prefix $WINEPREFIX"
  make_prefix() {
    if [ ! -f "$WINEPREFIX/.update-timestamp" ]; then
      # Under emulation the set-up can outlast the loader's wait for it, which then
      # reports that kernel32.dll could not be loaded although the set-up goes on and
      # completes: wait for it, and judge the prefix by the next program's start.
      "$wine32" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || cat "$work/wineboot.log" >&2
      wineserver -w
    fi
    "$wine32" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >"$work/reg.log" 2>&1 ||
      { cat "$work/reg.log" >&2; fail "no program starts in the 32-bit prefix $WINEPREFIX"; }
    wineserver -w
    touch "$made"
  }
  timed "32-bit prefix made" make_prefix
fi
tests/win32/wine_fonts.sh "$WINEPREFIX"
# The X server before the server's first program: the desktop process that program
# starts serves every window of the session and draws only on the display it starts
# with.
tests/win32/x_server.sh start "$x_dir"
DISPLAY=":$(cat "$x_dir/display")"
export DISPLAY
wineserver -p
server32=true

echo "== the 32-bit companion over the demo installation, against the 64-bit one"
cp -r "$work/pristine" "$work/demo"
cp "$build32/bin/mod_qelt_cli.exe" "$work/demo/"
status32=0
run_companion() {
  (cd /tmp && "$wine32" "$work/demo/mod_qelt_cli.exe") </dev/null >"$work/out32" 2>"$work/err32" || status32=$?
}
timed "32-bit companion" run_companion
rm "$work/demo/mod_qelt_cli.exe"
mv "$work/demo" "$work/demo32"
if [ "$status32" != "$status64" ] || ! cmp -s "$work/out32" "$work/out64" || ! cmp -s "$work/err32" "$work/err64" ||
  ! diff -r "$work/demo64" "$work/demo32"; then
  echo "64-bit: exit status $status64, output:" >&2
  cat "$work/out64" "$work/err64" >&2
  echo "32-bit: exit status $status32, output:" >&2
  cat "$work/out32" "$work/err32" >&2
  fail "the 32-bit companion's run differs from the 64-bit one's"
fi
# Equal and not empty handed: the run must have changed the installation.
if diff -rq "$work/pristine" "$work/demo32" >/dev/null; then
  fail "the companion changed no file of the demo installation (exit status $status32)"
fi
echo "same files, output and exit status ($status32) as the 64-bit companion; changed:"
diff -rq "$work/pristine" "$work/demo32" | sed 's/^/  /' || true

echo "== the 32-bit window's batch through a click on btOpen"
run_window_batch() {
  local status=0
  (cd /tmp && "$wine32" "$build32/tests/win32/qelt_win32_tests.exe" '--gtest_filter=Scenarios/WindowBatchTest.EveryPressUpdatesThePlantsInTurn/Plant2Missing') </dev/null \
    >"$work/batch.log" 2>&1 || status=$?
  cat "$work/batch.log"
  [ "$status" -eq 0 ] || fail "the 32-bit batch window tests ended with $status"
  grep -q '^\[  PASSED  \] [1-9][0-9]* test' "$work/batch.log" || fail "the 32-bit batch window tests ran no test"
}
timed "32-bit batch window tests" run_window_batch

echo "== 32-bit runs passed; times under emulation:"
printf '  %s\n' "${timings[@]}"
