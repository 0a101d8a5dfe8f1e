#!/usr/bin/env python3
"""Start-up of the Win32 window under Wine against a bare Win32 window with one label.

The programs are built by the windows preset and stripped, as the package ships them:
the window (bench_startup_window_win32), the bare window (bench_startup_bare_win32), and
the form's eleven child windows alone with the tool's manifest
(bench_startup_controls_win32), which shows what the form's make-up costs under Wine
before the tool does anything. They run from one directory with a configuration of three
plants, in turn, with the order reversed every run, under Wine on a private Xvfb with a
Wine server kept running; each ends, its window still up, once its start (the plants
listed, painting included) is handled. The build's Wine prefix gets a server of the
benchmark's own: one running there is stopped first, and this one at the end. Reports
the median wall time of each and the medians of the ratios between runs that follow each
other directly, and how often a start got no window under Wine and was made again (no
such start counts as a measurement).

Usage: bench/win32/startup.py [BUILD_DIR] [RUNS]   (defaults: build/windows, 40)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/windows")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 40
wine = "/usr/lib/wine/wine64"
env = dict(os.environ, WINEPREFIX=os.path.join(build, "wine"), WINEDEBUG=os.environ.get("WINEDEBUG", "-all"))

work = tempfile.mkdtemp(prefix="qelt_startup_")
xvfb = None
try:
    window = os.path.join(work, "mod_qelt.exe")
    bare = os.path.join(work, "bare_window.exe")
    controls = os.path.join(work, "form_controls.exe")
    shutil.copy(os.path.join(build, "bench/win32/bench_startup_window_win32.exe"), window)
    shutil.copy(os.path.join(build, "bench/win32/bench_startup_bare_win32.exe"), bare)
    shutil.copy(os.path.join(build, "bench/win32/bench_startup_controls_win32.exe"), controls)
    programs = [window, bare, controls]
    # Stripped, as the package ships them (the build's copies carry their debug
    # information, which Wine reads in with the image).
    strip = next((line.split("=", 1)[1].strip() for line in open(os.path.join(build, "CMakeCache.txt"))
                  if line.startswith("CMAKE_STRIP:")), "")
    if not strip:
        sys.exit(f"no strip program in {build}/CMakeCache.txt")
    subprocess.run([strip, *programs], check=True)
    with open(os.path.join(work, "KLUVAGETSERVER.INI"), "wb") as ini:
        ini.write("[Multi]\r\nAnlage1=Kläranlage Nord\r\nAnlage2=Klärwerk Süd\r\nAnlage3=Großenhain\r\n"
                  .encode("cp1252"))

    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    env["DISPLAY"] = ":" + os.read(read_end, 16).decode().strip()
    os.close(read_end)

    # A Wine server of our own for the prefix, kept running, whose desktop starts on
    # this display: one left from another run may serve a display that is gone.
    def start_server():
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env)
        # A build the tests have not run in yet has no prefix: the server needs its
        # directory, and wineboot below fills it.
        os.makedirs(env["WINEPREFIX"], exist_ok=True)
        subprocess.run(["wineserver", "-p"], env=env, check=True)
        subprocess.run([wine, "wineboot", "--init"], env=env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([wine, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start(program):
        began = time.perf_counter()
        done = subprocess.run([wine, program], env=env, cwd=work, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - began if done.returncode == 0 else None

    # A start that gets no window is no measurement: the program is started again, up to
    # `tries` times, `pause` seconds apart. Returns its time, or None, and how many starts
    # got no window.
    def start_until_shown(program, tries, pause=0.0):
        for attempt in range(tries):
            took = start(program)
            if took is not None:
                return took, attempt
            time.sleep(pause)
        return None, tries

    # Warm up: the desktop, the file cache. Right after the server's start a program may
    # find Wine's desktop without its display driver yet ("no driver could be loaded")
    # and create no window, which each program reports with its exit status; the warm-up
    # waits that out. Sometimes the desktop process does not start at all ("The explorer
    # process failed to start"), and then no program of that server ever gets a window:
    # the server is started again.
    def warm_up():
        return all(start_until_shown(program, 6, pause=0.5)[0] is not None for program in programs + programs)

    for server_start in range(3):
        start_server()
        if warm_up():
            break
    else:
        sys.exit(f"{window} did not start under Wine on three new Wine servers")
    # Now and then a start gets no window under Wine even so, for the tool's window and
    # the yardsticks alike: it is counted and made again.
    times = {program: [] for program in programs}
    failed_starts = 0
    for run in range(runs):
        for program in programs if run % 2 == 0 else reversed(programs):
            took, failed = start_until_shown(program, 3)
            failed_starts += failed
            if took is None:
                sys.exit(f"{program} did not start under Wine three times in run {run + 1}")
            times[program].append(took)

    def ratio(a, b):
        return statistics.median(x / y for x, y in zip(times[a], times[b]))

    def median_ms(program):
        return 1000 * statistics.median(times[program])

    print(f"runs: {runs} (Wine servers started: {server_start + 1}, failed starts started again: {failed_starts})")
    print(f"window (launch to plants listed):   median {median_ms(window):.0f} ms")
    print(f"bare window with one label:         median {median_ms(bare):.0f} ms")
    print(f"the form's child windows alone:     median {median_ms(controls):.0f} ms")
    print(f"ratio window / bare:                {ratio(window, bare):.3f}")
    print(f"ratio child windows alone / bare:   {ratio(controls, bare):.3f}")
    print(f"ratio window / child windows alone: {ratio(window, controls):.3f}")
finally:
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    if xvfb is not None:
        xvfb.terminate()
        xvfb.wait()
    shutil.rmtree(work, ignore_errors=True)
