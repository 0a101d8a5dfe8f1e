#!/bin/sh
# The Windows window tests' own X server: Wine creates no window without one.
#
#   x_server.sh start DIR [WINE]  starts Xvfb on a free display and writes its number
#                                 to DIR/display once it accepts clients
#   x_server.sh stop DIR          ends it
#
# With WINE (the loader) and a WINEPREFIX, the prefix is told to leave windows
# unmanaged: with no window manager on the server, Wine would otherwise wait two
# seconds for one each time a window closes. Wine then draws the frames itself, with
# its own fonts, which wine_fonts.sh puts into the prefix.
#
# The server is detached from the caller's output, so that CTest does not wait for it,
# and ends by itself after half an hour should the stop step never run. A server already
# running for DIR is kept: Wine's desktop, which the first program under a Wine server
# starts, must have been started on it.
set -eu
action=$1
dir=$2
mkdir -p "$dir"

case "$action" in
  start)
    command -v Xvfb >/dev/null || { echo "x_server: Xvfb is missing (scripts/deps gui installs it)" >&2; exit 1; }
    if [ -s "$dir/display" ] && [ -s "$dir/xvfb.pid" ] && kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null; then
      # Already running for this build: the test script starts it before Wine's desktop.
      echo "x_server: display :$(cat "$dir/display") (running)"
      exit 0
    fi
    "$0" stop "$dir"
    rm -f "$dir/display"
    setsid timeout 1800 Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -nocursor \
      3>"$dir/display.new" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do
      if [ -s "$dir/display.new" ]; then
        mv "$dir/display.new" "$dir/display"
        echo "x_server: display :$(cat "$dir/display")"
        if [ -n "${3:-}" ] && [ -n "${WINEPREFIX:-}" ]; then
          "$3" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
          "$(dirname "$0")/wine_fonts.sh" "$WINEPREFIX"
        fi
        exit 0
      fi
      sleep 0.1
    done
    echo "x_server: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
    ;;
  stop)
    if [ -s "$dir/xvfb.pid" ]; then
      kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
      rm -f "$dir/xvfb.pid"
    fi
    rm -f "$dir/display" "$dir/display.new"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
