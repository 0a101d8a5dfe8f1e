#!/usr/bin/env bash
# The format check on a scratch copy: it passes on formatted sources and fails, naming
# the file, once one of them is put out of shape.
set -euo pipefail
source_root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cp "$source_root/.clang-format" "$scratch/"
mkdir -p "$scratch/src/os"
cp "$source_root/src/os/file_system.cpp" "$scratch/src/os/"
"$source_root/scripts/check-format" "$scratch" >/dev/null || { echo "FAIL: a formatted copy was refused"; exit 1; }

# One statement spread over lines that clang-format would join, and a brace out of place.
printf 'namespace qelt {\nint   Misformatted( int a ,int b ) { return a+\n  b; }\n}\n' > "$scratch/src/os/misformatted.cpp"
if output=$("$source_root/scripts/check-format" "$scratch" 2>&1); then
  echo "FAIL: a misformatted file passed the check"
  exit 1
fi
grep -q "src/os/misformatted.cpp" <<<"$output" || { echo "FAIL: the check did not name the file: $output"; exit 1; }
grep -q "src/os/file_system.cpp" <<<"$output" && { echo "FAIL: the check named a formatted file: $output"; exit 1; }
echo "check-format refuses the misformatted copy and names it"
