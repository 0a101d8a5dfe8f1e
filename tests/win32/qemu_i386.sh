#!/usr/bin/env bash
# qemu's user-mode emulator for i386 programs, registered with binfmt_misc, so that this
# kernel (which cannot start 32-bit Linux programs) starts Wine's 32-bit loader.
#
#   tests/win32/qemu_i386.sh register     registers /usr/bin/qemu-i386 (mounting binfmt_misc
#                                         if needed) and prints "registered", or prints
#                                         "kept" where a registration of it exists already
#   tests/win32/qemu_i386.sh unregister   takes this script's registration away
#
# Register only for as long as 32-bit programs run, and only once every 64-bit Wine
# prefix in use exists: while qemu is registered, a new 64-bit prefix sets up its 32-bit
# half under emulation too. Needs root unless the registration exists already.
set -euo pipefail
qemu=/usr/bin/qemu-i386
binfmt=/proc/sys/fs/binfmt_misc
name=qelt-qemu-i386

fail() {
  echo "qemu_i386: $*" >&2
  exit 1
}

case "${1:-}" in
  register)
    [ -x "$qemu" ] || fail "$qemu is missing (scripts/deps windows installs qemu-user)"
    # Before 8.0 qemu looks up guest pages one at a time on every mapping, and Wine's
    # loader maps so much that every program start takes about a minute.
    version=$("$qemu" --version | sed -n '1s/^qemu-i386 version \([0-9.]*\).*/\1/p')
    if ! dpkg --compare-versions "${version:-0}" ge 8.0; then
      echo "qemu_i386: warning: $qemu is version ${version:-unknown}: before 8.0 Wine starts slowly under it" >&2
    fi
    if [ ! -e "$binfmt/register" ]; then
      mount -t binfmt_misc binfmt_misc "$binfmt" || fail "cannot mount binfmt_misc on $binfmt (needs root)"
    fi
    if grep -qs "^interpreter $qemu\$" "$binfmt"/*; then
      echo kept
      exit 0
    fi
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":$name:M::$magic:$mask:$qemu:F" >"$binfmt/register" || fail "cannot register $qemu with binfmt_misc"
    echo registered
    ;;
  unregister)
    if [ -e "$binfmt/$name" ]; then
      echo -1 >"$binfmt/$name" || fail "could not take qemu's registration ($binfmt/$name) away"
    fi
    ;;
  *)
    echo "usage: $0 register|unregister" >&2
    exit 2
    ;;
esac
