#!/usr/bin/env python3
"""End-to-end tests of the host tools: the built programs run as processes
on the simulated router (LD_PRELOAD of libsimrouter_preload.so with the test
device), natively or through the cross build's emulator.

    e2e.py --tools DIR --preload SO --gate SO --module SO --data DIR
           [--emulator a,b,c] [--runtime SO:SO] GROUP
    e2e.py --tools DIR [--emulator a,b,c] GROUP

GROUP is one of the names in GROUPS below; the groups in NO_ROUTER (bad
command lines, usage, exit statuses, --help on a full device) run the tools
with no simulated router and need only --tools, so that they also run tools
built for another C library, into which the simulated router cannot be
preloaded.  Text output is compared with
the hand-written files in expected/, JSON output is parsed and chosen fields
are compared with exact values, and exit statuses are checked.
"""
import argparse
import errno
import json
import os
import signal
import subprocess
import sys
import threading

ARGS = None
FAILURES = []
# Seconds any one wait of a test may take: a tool run, a line or block of
# the live view, a process's end.  Generous for an emulated build on a
# loaded machine; a wait that passes it fails the test instead of hanging.
BOUND = 30


def command(tool, args, events=False, scenario=None, clock=None, gate=None):
    """The command line and environment that run `tool` on the simulated
    router: data/small.scn or `scenario` (a path), with the sim clock read
    from the file `clock` if given, and behind the gate file `gate` (a Gate)
    if given."""
    preload = ARGS.preload or ""
    if gate:
        preload = ARGS.gate + ":" + preload
    if ARGS.runtime:
        # A sanitizer runtime must come first in the library list.
        preload = ARGS.runtime + ":" + preload
    if scenario is None and ARGS.data:
        scenario = os.path.join(ARGS.data, "small.scn")
    if events:
        # The driver also pushes peer statistics on its own.
        scenario += ":" + os.path.join(ARGS.data, "peer_events.scn")
    env_vars = {"LD_PRELOAD": preload, "SIMROUTER_SCENARIO": scenario} if ARGS.preload else {}
    if clock:
        env_vars["SIMROUTER_CLOCK_FILE"] = clock
    if gate:
        env_vars["TOOLS_SYSFS_GATE"] = gate.path
    exe = os.path.join(ARGS.tools, tool)
    env = dict(os.environ)
    if ARGS.emulator:
        # The emulator passes -E variables to the program only, so that the
        # preload objects are not loaded into the emulator itself.
        cmd = list(ARGS.emulator)
        for k, v in env_vars.items():
            cmd += ["-E", "%s=%s" % (k, v)]
        cmd += [exe] + args
    else:
        env.update(env_vars)
        cmd = [exe] + args
    return cmd, env


SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def sanitizer_check(what, err):
    """A sanitizer report fails the check whatever the exit status."""
    for mark in SANITIZER_MARKS:
        check(mark not in err, "%s: sanitizer report:\n%s" % (what, err))


def run(tool, args, events=False, scenario=None, stdout=subprocess.PIPE):
    cmd, env = command(tool, args, events, scenario)
    what = "%s %s" % (tool, " ".join(args))
    try:
        p = subprocess.run(cmd, env=env, stdout=stdout, stderr=subprocess.PIPE, timeout=BOUND)
    except subprocess.TimeoutExpired as e:
        check(False, "%s: still running after %d s, killed\n%s" % (what, BOUND, (e.stderr or b"").decode()))
        return -1, (e.stdout or b"").decode("utf-8", "replace"), (e.stderr or b"").decode("utf-8", "replace")
    out, err = (p.stdout or b"").decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    sanitizer_check(what, err)
    return p.returncode, out, err


class Gate:
    """The file in front of the simulated router's /sys/class/net
    (sysfs_gate.c): open, "stall" or "fail"; its log has a line per stalled
    or failed discovery."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "gate")
        self.log = self.path + ".log"

    def set(self, state):
        tmp = self.path + ".new"
        with open(tmp, "w") as f:
            f.write(state + "\n")
        os.rename(tmp, self.path)

    def count(self, what):
        try:
            with open(self.log) as f:
                return f.read().split().count(what)
        except FileNotFoundError:
            return 0

    def wait_for(self, what, n=1):
        """Until the log holds `n` lines `what` (the check fails after BOUND s)."""
        import time
        end = time.monotonic() + BOUND
        while self.count(what) < n and time.monotonic() < end:
            time.sleep(0.02)
        check(self.count(what) >= n, "gate: %d %r line(s) within %d s" % (n, what, BOUND))


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL: " + what)


def expect_status(tool, args, status, stderr_has=None):
    rc, out, err = run(tool, args)
    check(rc == status, "%s %s: exit status %d, expected %d\n%s%s" % (tool, " ".join(args), rc, status, out, err))
    if stderr_has is not None:
        check(stderr_has in err, "%s %s: standard error lacks %r:\n%s" % (tool, " ".join(args), stderr_has, err))


def expect_text(tool, args, expected_file):
    rc, out, err = run(tool, args)
    check(rc == 0, "%s %s: exit status %d\n%s" % (tool, " ".join(args), rc, err))
    with open(os.path.join(ARGS.data, "..", "expected", expected_file)) as f:
        want = f.read()
    if out != want:
        import difflib
        diff = "".join(difflib.unified_diff(want.splitlines(True), out.splitlines(True), "expected", "got"))
        check(False, "%s %s: output differs from %s:\n%s" % (tool, " ".join(args), expected_file, diff))


def load_json(tool, args):
    rc, out, err = run(tool, args)
    check(rc == 0, "%s %s: exit status %d\n%s" % (tool, " ".join(args), rc, err))
    try:
        return json.loads(out)
    except ValueError as e:
        check(False, "%s %s: not valid JSON (%s):\n%s" % (tool, " ".join(args), e, out))
        return None


def expect_fields(doc, cases, what):
    """cases: (path, value); a path is a list of keys and indices."""
    if doc is None:
        return
    for path, want in cases:
        cur = doc
        try:
            for k in path:
                cur = cur[k]
        except (KeyError, IndexError, TypeError):
            check(False, "%s: no field %s" % (what, path))
            continue
        # bool is an int in Python: compare types too, so 0 never passes for null or false.
        check(cur == want and type(cur) is type(want),
              "%s: %s is %r, expected %r" % (what, path, cur, want))


# ---- norvis-stats ----

def norvis_text():
    expect_text("norvis-stats", [], "norvis_ap.txt")
    expect_text("norvis-stats", ["--level", "radio", "--ifname", "wifi0"], "norvis_radio_wifi0.txt")
    norvis_mesh()


def norvis_mesh():
    """--mesh sets display_mesh_stats: the station report gains the mesh block."""
    mark = "\n ------ mesh stats for 00:11:22:33:44:02 ------\n"
    sta = ["-l", "sta", "-m", "00:11:22:33:44:02"]
    rc, plain, err = run("norvis-stats", sta)
    check(rc == 0 and mark not in plain, "no mesh block without --mesh\n" + err)
    rc, mesh, err = run("norvis-stats", sta + ["--mesh"])
    check(rc == 0 and mesh.startswith(plain) and mesh[len(plain):].startswith(mark),
          "--mesh appends the mesh block to the station report\n" + mesh[len(plain):] + err)


def norvis_json():
    ap = load_json("norvis-stats", ["--json", "--recursive"])
    wifi0, wifi1 = ["children", 0], ["children", 1]
    ath0 = wifi0 + ["children", 0]
    sta1, sta2 = ath0 + ["children", 0], ath0 + ["children", 1]
    expect_fields(ap, [
        (["type"], "ap"),
        (["tx_data_bytes"], 1550000),
        (["res_util"], None),            # wifi1 reports no channel utilisation
        (["avg_tx_rate"], 77500),
        (["total_per"], 1),              # mean of 3 and 0
        (["thrput"], None),
        (["prdic_per"], None),
        (wifi0 + ["ifname"], "wifi0"),
        (wifi0 + ["macaddr"], "0a:5a:7f:00:00:10"),
        (wifi0 + ["chan_util"], 100),
        (wifi0 + ["chan_nf"], -95),
        (wifi0 + ["tx_mgmt_frames"], 216),
        (wifi1 + ["ifname"], "wifi1"),
        (wifi1 + ["stats_format"], 3),
        (wifi1 + ["chan_util"], None),
        (wifi1 + ["avg_tx_rate"], None),
        (wifi1 + ["children"], []),
        (ath0 + ["ifname"], "ath0"),
        (ath0 + ["beacons_swba"], 18446744073709551615),  # 64 bits, exact
        (ath0 + ["avg_rx_rate"], 68000),
        (ath0 + ["last_per"], 3),
        (ath0 + ["rx_err"], 2),
        (sta1 + ["macaddr"], "00:11:22:33:44:01"),
        (sta1 + ["ack_rssi_chain"], [40, None, None, None, None, None, None, None]),
        (sta1 + ["avg_ppdu_tx_rate"], 120000),
        (sta1 + ["tx_data_packets"], 600),
        (sta1 + ["sta_info", "assoc_id"], 1),
        (sta1 + ["sta_info", "chan_width"], 2),
        (sta2 + ["avg_tx_rate"], 11000),  # rate index 2 of 0x82 0x84 0x96
        (sta2 + ["ack_rssi_chain"], [0] * 8),
    ], "norvis-stats --json --recursive")
    check(len(ap["children"]) == 2 if ap else False, "two running radios (wifi2 is down)")

    sta = load_json("norvis-stats", ["-j", "-l", "sta", "-m", "00:11:22:33:44:02"])
    expect_fields(sta, [
        (["type"], "sta"),
        (["macaddr"], "00:11:22:33:44:02"),
        (["last_per"], 4),
        (["sta_info", "cur_rx_rate"], 6000),
    ], "norvis-stats --level sta")
    check(sta is not None and "children" not in sta, "a station has no children")

    vap = load_json("norvis-stats", ["-j", "-l", "vap", "-i", "ath0"])
    check(vap is not None and "children" not in vap, "without --recursive only the VAP itself")


def expect_usage(tool, bad):
    """Each bad command line: status 2 and the tool's message; --help:
    status 0, and status 1 with the reason on a full device."""
    for args in bad:
        expect_status(tool, args, 2, tool + ": ")
    expect_status(tool, ["--help"], 0)
    expect_stdout_full(tool, ["--help"])


def norvis_usage():
    expect_usage("norvis-stats", (
        ["--level", "bogus"], ["-l", "radio"], ["-l", "vap", "-i", ""],
        ["-l", "sta"], ["-l", "sta", "-m", "00:11:22:33:44"],
        ["-l", "sta", "-m", "00:11:22:33:44:zz"], ["-l", "radio", "-i", "wifi0123456789012"],
        ["-i", "wifi0"], ["-l", "radio", "-i", "wifi0", "-m", "00:11:22:33:44:01"],
        ["--bogus"], ["-l"], ["extra"]))


def norvis_status():
    expect_status("norvis-stats", ["-l", "vap", "-i", "ath9"], 1, "Could not find specified VAP.")
    expect_status("norvis-stats", ["-l", "radio", "-i", "wifi2"], 1, "Could not find specified radio.")
    expect_status("norvis-stats", ["-l", "sta", "-m", "00:11:22:33:44:99"], 1, "Could not find specified STA.")


# ---- norvis-stats: the live view and the metrics ----

class SimClock:
    """The file the simulated router reads sim time from (SIMROUTER_CLOCK_FILE);
    the tool's CLOCK_MONOTONIC reads the same time."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "clock")
        self.set(0)

    def set(self, seconds):
        tmp = self.path + ".new"
        with open(tmp, "w") as f:
            f.write("%s\n" % seconds)
        os.rename(tmp, self.path)  # the reader sees one time or the other


def moving_scenario():
    return os.path.join(ARGS.data, "moving.scn")


MAC1, MAC2, MAC3 = "00:11:22:33:55:01", "00:11:22:33:55:02", "00:11:22:33:55:03"
# Rates of data/moving.scn per second: (tx bytes, rx bytes, tx packets, rx packets,
# failures, retries).
MOVING_RATES = {MAC1: (2000000, 500000, 1500, 600, 15, 75), MAC2: (1000000, 100000, 800, 100, 0, 0),
                MAC3: (1000000, 2000000, 0, 0, 0, 0)}
RATE_NAMES = ("tx_bytes", "rx_bytes", "tx_packets", "rx_packets", "failures", "retries")


def expect_rates(row, want, what, reset=()):
    """The row's rates are exactly `want` (None: not given), and exactly the
    counters in `reset` went backwards."""
    got = tuple(row["rates"][n] for n in RATE_NAMES)
    check(got == tuple(want), "%s: rates %r, expected %r" % (what, got, tuple(want)))
    check(row["reset"] == list(reset), "%s: reset %r, expected %r" % (what, row["reset"], list(reset)))


class Watchdog:
    """Kills `p` unless cancelled within BOUND seconds; `fired` tells."""

    def __init__(self, p):
        self.fired = False
        self.p = p
        self.timer = threading.Timer(BOUND, self.fire)
        self.timer.start()

    def fire(self):
        self.fired = True
        self.p.kill()

    def cancel(self):
        self.timer.cancel()


def read_until(p, done, what):
    """Bytes of p's standard output up to the first point where done(bytes)
    holds.  When that takes more than BOUND seconds the process is killed and
    the check fails naming `what`; so does an end of output before it."""
    dog = Watchdog(p)
    got = b""
    while not done(got):
        c = p.stdout.read(1)
        if not c:
            break
        got += c
    dog.cancel()
    if not done(got):
        check(False, "%s: %s; output so far %r" % (
            what, "nothing within %d s, process killed" % BOUND if dog.fired else "output ended", got[-300:]))
    return got


def read_line(p, what):
    return read_until(p, lambda b: b.endswith(b"\n"), what)


def finish(p, what="norvis-stats"):
    """The rest of a process's output once it ends (killed, and the check
    failed, after BOUND seconds).  Reads through p.stdout, which may hold
    bytes read ahead."""
    dog = Watchdog(p)
    out, err = p.stdout.read(), p.stderr.read()
    p.wait()
    dog.cancel()
    check(not dog.fired, "%s: did not end within %d s, process killed" % (what, BOUND))
    sanitizer_check(what, err.decode())
    return out, err.decode()


def watch_process(args, clock, scenario=None, gate=None):
    cmd, env = command("norvis-stats", args, scenario=scenario or moving_scenario(), clock=clock.path,
                       gate=gate)
    return subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def norvis_watch():
    """--watch --json on moving counters, the clock set by the test: one JSON
    object per sample; exact rates, a counter that went backwards shown as a
    reset, stations sorted by throughput."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        clock = SimClock(tmp)
        p = watch_process(["--watch", "2", "--json", "--count", "3"], clock)
        frames = []
        for t in (2, 4, None):
            line = read_line(p, "watch --json: sample %d" % (len(frames) + 1)).decode()
            if not line.endswith("\n"):
                break
            try:
                frames.append(json.loads(line))
            except ValueError:
                check(False, "watch: not a JSON line: %r" % line)
                break
            if t is not None:
                clock.set(t)  # the tool takes the next sample when its clock reaches it
        rest, err = finish(p)
        check(p.returncode == 0, "watch --count 3: exit status %d\n%s" % (p.returncode, err))
        check(rest == b"", "watch --count 3: three lines only, then %r" % rest[:200])
    if len(frames) != 3:
        check(False, "watch: %d samples" % len(frames))
        return
    first, second, third = frames
    check(first["sample"] == 1 and first["interval"] is None, "the first sample has no interval")
    for row in first["stations"] + first["vaps"] + first["radios"]:
        expect_rates(row, [None] * 6, "first sample %s" % row.get("mac", row["radio"]))
    check([r["joined"] for r in first["stations"]] == [False] * 3, "nothing joins in the first sample")

    check(second["interval"] == 2.0, "interval %r" % second["interval"])
    check([r["mac"] for r in second["stations"]] == [MAC1, MAC2, MAC3],
          "a station with a reset counter goes last: %r" % [r["mac"] for r in second["stations"]])
    by_mac = {r["mac"]: r for r in second["stations"]}
    expect_rates(by_mac[MAC1], MOVING_RATES[MAC1], "station 1")
    expect_rates(by_mac[MAC2], MOVING_RATES[MAC2], "station 2")
    # Its tx byte counter wrapped: a reset, never a huge or negative rate.
    expect_rates(by_mac[MAC3], (None,) + MOVING_RATES[MAC3][1:], "station 3", reset=["tx_bytes"])
    vaps = {r["vap"]: r for r in second["vaps"]}
    expect_rates(vaps["ath0"], (4000000, 2600000, 3000, 1200, 0, 0), "VAP ath0")
    check(vaps["ath0"]["stations"] == 3 and vaps["ath1"]["stations"] == 0, "stations per VAP")
    expect_rates(second["radios"][0], (4000000, 2600000, 3000, 1200, 0, None), "radio wifi0")
    check(second["radios"][0]["stations"] == 3, "stations of the radio")
    check(second["left"] == [], "nobody left")

    check([r["mac"] for r in third["stations"]] == [MAC3, MAC1, MAC2],
          "sorted by total throughput: %r" % [r["mac"] for r in third["stations"]])
    expect_rates(third["stations"][0], MOVING_RATES[MAC3], "station 3 after its reset")


def norvis_watch_text():
    """Not on a terminal and without --json: one text block per sample."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        clock = SimClock(tmp)
        p = watch_process(["--watch", "1", "--count", "2"], clock)
        first = read_until(p, lambda b: b.endswith(b"\n\n"), "watch text: the first block")
        clock.set(1)
        rest, err = finish(p)
        check(p.returncode == 0, "watch text: exit status %d\n%s" % (p.returncode, err))
    text = (first + rest).decode()
    blocks = [b for b in text.split("\n\n") if b.strip()]
    heads = [l for l in text.splitlines() if l.startswith("sample ")]
    check(heads == ["sample 1: rates from the next sample on", "sample 2: rates over the last 1.00 s"],
          "two samples, one heading each: %r" % heads)
    check(len(blocks) == 8, "each sample: heading, radios, VAPs, stations (%d blocks)" % len(blocks))
    check("\n00:11:22:33:55:01 ath0     11AXA_HE80             2000000      500000    1500.0     600.0"
          "    15.0    75.0" in text, "station 1 with its rates:\n" + text)
    check("\n00:11:22:33:55:03 ath0     11NG_HT20                reset     2000000" in text,
          "station 3 with a reset:\n" + text)


def norvis_watch_stop():
    """SIGTERM and SIGINT end the view with status 0: while it waits, while
    its request is stalled in the driver, and on a clock so far on that a
    fraction of a second is below its resolution as a double."""
    import tempfile
    cases = [("waiting", 0), ("stalled", 0)]
    if not ARGS.emulator:
        cases.append(("clock at 1e16 s", 1e16))  # a 32-bit time_t cannot hold it
    for sig in (signal.SIGTERM, signal.SIGINT):
        for case, start in cases:
            with tempfile.TemporaryDirectory() as tmp:
                clock, gate = SimClock(tmp), Gate(tmp)
                clock.set(start)
                p = watch_process(["--watch", "1", "--json"], clock, gate=gate)
                what = "watch %s, signal %d" % (case, sig)
                first = read_line(p, what + ": the first sample")
                if case == "stalled":
                    gate.set("stall")
                    clock.set(1)
                    gate.wait_for("stall")
                p.send_signal(sig)
                rest, err = finish(p, what)
                check(p.returncode == 0 and first.startswith(b'{"sample":1,') and rest == b"",
                      "%s: status %d, then %r\n%s" % (what, p.returncode, rest[:200], err))


class Tmux:
    """A tmux server of our own (its own socket, no configuration) with one
    160x40 window running sh, read back with capture-pane."""

    def __init__(self):
        import shutil
        self.tmux = shutil.which("tmux")
        self.sock = "tools-e2e-%d" % os.getpid()
        if self.tmux:
            self.run("new-session", "-d", "-s", "w", "-x", "160", "-y", "40", "sh")

    def run(self, *args):
        return subprocess.run([self.tmux, "-L", self.sock, "-f", "/dev/null"] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=BOUND).stdout.decode()

    def type(self, text):
        self.run("send-keys", "-t", "w", "-l", text)
        self.run("send-keys", "-t", "w", "Enter")

    def screen(self):
        return self.run("capture-pane", "-p", "-t", "w")

    def wait_for(self, text, seconds=30):
        import time
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.05)
        check(False, "tmux: %r never showed; the screen:\n%s" % (text, self.screen()))
        return None

    def modes(self):
        """(alternate screen on, cursor visible)"""
        return self.run("display-message", "-p", "-t", "w", "#{alternate_on} #{cursor_flag}").strip()

    def close(self):
        if self.tmux:
            self.run("kill-server")


def shell_command(args, clock, gate=None):
    import shlex
    cmd, env = command("norvis-stats", args, scenario=moving_scenario(), clock=clock.path, gate=gate)
    extra = ["%s=%s" % (k, v) for k, v in env.items() if os.environ.get(k) != v]
    return " ".join(shlex.quote(w) for w in (["env"] + extra if extra else []) + cmd)


def station_lines(screen):
    return [l.split() for l in screen.splitlines() if l.startswith("00:11:22:33:55:")]


def norvis_watch_terminal():
    """--watch on a terminal, as a person sees it in tmux: the table redrawn
    in place with rates and the sort order, and q or Ctrl-C ending it with
    the terminal as it was."""
    import tempfile
    t = Tmux()
    check(t.tmux is not None, "tmux is not installed")
    if not t.tmux:
        return
    try:
        for key in ("q", "C-c", "C-c while stalled"):
            with tempfile.TemporaryDirectory() as tmp:
                clock, gate = SimClock(tmp), Gate(tmp)
                before, after = os.path.join(tmp, "before"), os.path.join(tmp, "after")
                # The markers are the shell's output, not the typed line: BEFORE-4, DONE-2.
                t.type("clear; echo BEFORE-$((2+2)); stty -g > %s; %s; echo EXIT=$?; stty -g > %s; "
                       "echo DONE-$((1+1))" % (before, shell_command(["--watch", "2"], clock, gate), after))
                t.wait_for("sample 1:")
                check(t.modes() == "1 0", "while watching: alternate screen, no cursor (%s)" % t.modes())
                if key == "q":
                    clock.set(2)
                    screen = t.wait_for("sample 2: rates over the last 2.00 s")
                    rows = station_lines(screen or "")
                    check([r[0] for r in rows] == [MAC1, MAC2, MAC3],
                          "sample 2 order:\n%s" % screen)
                    check(rows and rows[0][3:9] == ["2000000", "500000", "1500.0", "600.0", "15.0", "75.0"],
                          "station 1's rates:\n%s" % screen)
                    check(len(rows) == 3 and rows[2][3:5] == ["reset", "2000000"],
                          "station 3's reset:\n%s" % screen)
                    check("\nwifi0        3     4000000     2600000    3000.0    1200.0" in (screen or ""),
                          "the radio's totals:\n%s" % screen)
                    clock.set(4)
                    screen = t.wait_for("sample 3:")
                    check([r[0] for r in station_lines(screen or "")] == [MAC3, MAC1, MAC2],
                          "sample 3 sorted by throughput:\n%s" % screen)
                    check((screen or "").count("sample ") == 1, "redrawn in place:\n%s" % screen)
                if key == "C-c while stalled":
                    gate.set("stall")
                    clock.set(2)
                    gate.wait_for("stall")
                if key == "q":
                    t.run("send-keys", "-t", "w", "-l", "q")
                else:
                    t.run("send-keys", "-t", "w", "C-c")
                screen = t.wait_for("DONE-2")
                check(screen is not None and "\nEXIT=0\n" in screen, "status 0 after %s:\n%s" % (key, screen))
                check(t.modes() == "0 1", "after %s: normal screen, cursor shown (%s)" % (key, t.modes()))
                check(screen is not None and "BEFORE-4" in screen and "STATION" not in screen,
                      "after %s the screen is as before:\n%s" % (key, screen))
                with open(before) as b, open(after) as a:
                    check(b.read() == a.read(), "after %s the terminal modes are as before" % key)
                t.type("clear")
    finally:
        t.close()


def norvis_live_status():
    for args in (["--watch", "0"], ["--watch", "-1"], ["--watch", "abc"], ["--watch", ""],
                 ["--watch", "nan"], ["--watch"], ["--count", "2"], ["--watch", "1", "--count", "0"],
                 ["--prometheus", "--json"], ["--watch", "1", "--prometheus"],
                 ["--watch", "1", "-l", "vap", "-i", "ath0"], ["--prometheus", "-r"],
                 ["--watch", "1", "--output", "x"], ["--prometheus", "--output", ""],
                 # below the shortest interval: a loop that never waits
                 ["--watch", "1e-15"], ["--watch", "0.0999"], ["--watch", "86401"]):
        expect_status("norvis-stats", args, 2, "norvis-stats: ")


def prometheus_samples(text):
    """{(name, frozenset of labels): value text} and the names with HELP and TYPE."""
    import re
    samples, helped, typed = {}, set(), set()
    for line in text.splitlines():
        if line.startswith("# HELP "):
            helped.add(line.split()[2])
        elif line.startswith("# TYPE "):
            typed.add(line.split()[2])
        else:
            m = re.match(r'^([a-z_]+)(?:\{(.*)\})? (\S+)$', line)
            check(m is not None, "not a sample line: %r" % line)
            if m:
                labels = frozenset(re.findall(r'(\w+)="([^"]*)"', m.group(2) or ""))
                samples[(m.group(1), labels)] = m.group(3)
    return samples, helped, typed


def labels(**kw):
    return frozenset(kw.items())


def norvis_prometheus():
    """The demo router's metrics pass promtool, agree with the JSON document
    of the same moment, and leave out what is not available."""
    import shutil
    import tempfile
    promtool = shutil.which("promtool")
    check(promtool is not None, "promtool is not installed (Debian package prometheus)")
    demo = os.path.join(ARGS.data, "..", "..", "demo", "router.scn")
    with tempfile.TemporaryDirectory() as tmp:
        clock = SimClock(tmp)

        def at_clock(args):
            cmd, env = command("norvis-stats", args, scenario=demo, clock=clock.path)
            p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=BOUND)
            check(p.returncode == 0, "norvis-stats %s: status %d\n%s" % (" ".join(args), p.returncode,
                                                                       p.stderr.decode()))
            return p.stdout.decode()

        text = at_clock(["--prometheus"])
        doc = json.loads(at_clock(["--json", "--recursive"]))
    if promtool:
        p = subprocess.run([promtool, "check", "metrics"], input=text.encode(),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=BOUND)
        check(p.returncode == 0, "promtool check metrics:\n" + p.stdout.decode())
    samples, helped, typed = prometheus_samples(text)
    names = {name for name, _ in samples}
    check(names <= helped and helped == typed, "HELP and TYPE for every metric")
    for name, lab in samples:
        check({k for k, _ in lab} <= {"radio", "vap", "mac"}, "%s: labels %r" % (name, lab))
        check(all(v == v.lower() for _, v in lab), "%s: lower-case labels %r" % (name, lab))
    for name in typed:
        kind = [l for l in text.splitlines() if l.startswith("# TYPE %s " % name)][0].split()[3]
        check(kind == ("counter" if name.endswith("_total") else "gauge"), "%s is a %s" % (name, kind))

    wifi0, wifi1 = doc["children"]
    ath0 = wifi0["children"][0]
    sta0 = [v for v in wifi1["children"] if v["ifname"] == "sta0"][0]
    st = ath0["children"][0]
    st_labels = labels(radio="wifi0", vap="ath0", mac=st["macaddr"])
    cases = [
        ("norvis_ap_resource_utilization", labels(), doc["res_util"]),
        ("norvis_radio_tx_data_bytes_total", labels(radio="wifi1"), wifi1["tx_data_bytes"]),
        ("norvis_radio_noise_floor_dbm", labels(radio="wifi0"), wifi0["chan_nf"]),
        ("norvis_vap_rx_data_packets_total", labels(radio="wifi0", vap="ath0"), ath0["rx_data_packets"]),
        ("norvis_vap_stations", labels(radio="wifi0", vap="ath0"), len(ath0["children"])),
        ("norvis_vap_stations", labels(radio="wifi1", vap="sta0"), 0),  # present with 0
        ("norvis_station_tx_data_bytes_total", st_labels, st["tx_data_bytes"]),
        ("norvis_station_average_tx_rate_bytes_per_second", st_labels, st["avg_tx_rate"] * 125),
        ("norvis_station_noise_floor_dbm", st_labels, st["noise_floor"]),
    ]
    for name, lab, want in cases:
        got = samples.get((name, lab))
        check(got == str(want), "%s%s is %r, JSON says %r" % (name, sorted(lab), got, want))
    # Not available: left out, never 0.
    check(doc["thrput"] is None and not [k for k in samples if k[0] == "norvis_ap_throughput_bytes_per_second"],
          "no AP throughput sample while the AP has none")
    check(sta0["avg_tx_rate"] is None and
          ("norvis_vap_average_tx_rate_bytes_per_second", labels(radio="wifi1", vap="sta0")) not in samples,
          "no average rate for a VAP without stations")

    # 64-bit counters exactly: station 3 of moving.scn starts 500000 short of 2^64.
    with tempfile.TemporaryDirectory() as tmp:
        cmd, env = command("norvis-stats", ["--prometheus"], scenario=moving_scenario(),
                           clock=SimClock(tmp).path)
        out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, timeout=BOUND).stdout.decode()
    check('norvis_station_tx_data_bytes_total{radio="wifi0",vap="ath0",mac="%s"} 18446744073709051616\n'
          % MAC3 in out, "64-bit counter exact:\n" + out)


def norvis_output():
    """--output writes the file through a temporary one renamed into place;
    a path that cannot be written is status 1 with the reason, and nothing
    is left behind."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "norvis.prom")
        rc, out, err = run("norvis-stats", ["--prometheus", "--output", path])
        check(rc == 0 and out == "", "--output: status %d, stdout %r\n%s" % (rc, out[:100], err))
        rc, direct, err = run("norvis-stats", ["--prometheus"])
        with open(path) as f:
            check(f.read() == direct, "the file holds what standard output gets")
        check(os.listdir(tmp) == ["norvis.prom"], "no temporary file left: %r" % os.listdir(tmp))
        check(os.stat(path).st_mode & 0o044 == 0o044 & ~current_umask(),
              "the file is readable as a new file would be")

        # What failed, then a reason on the same line in the C library's
        # words, whichever they are.
        for bad, failed in ((os.path.join(tmp, "missing", "x.prom"), "cannot create a file beside"),
                            (os.path.join(tmp, "adir"), "cannot rename the temporary file to")):
            if bad.endswith("adir"):
                os.mkdir(bad)
            before = sorted(os.listdir(tmp))
            rc, out, err = run("norvis-stats", ["--prometheus", "--output", bad])
            mark = "norvis-stats: %s %s: " % (failed, bad)
            check(rc == 1 and mark in err and err.split(mark, 1)[1].split("\n", 1)[0].strip() != "",
                  "--output %s: status %d\n%s" % (bad, rc, err))
            check(sorted(os.listdir(tmp)) == before, "nothing left behind: %r" % os.listdir(tmp))

        # A request that delivers nothing (the driver is not in the
        # vendor-command mode) leaves no file either.
        empty = os.path.join(tmp, "empty.scn")
        with open(empty, "w") as f:
            f.write("mode 0\n")
        path = os.path.join(tmp, "none.prom")
        rc, out, err = run("norvis-stats", ["--prometheus", "--output", path], scenario=empty)
        check(rc == 1 and not os.path.exists(path), "failed request: status %d\n%s" % (rc, err))
        check(not [n for n in os.listdir(tmp) if n.startswith("none.prom")], "no temporary file left")
    norvis_output_signal()


def norvis_output_signal():
    """SIGTERM or SIGINT while the request of --output stalls in the driver:
    the tool ends by that signal, its temporary file is gone and the old
    file is as it was."""
    import tempfile
    for sig in (signal.SIGTERM, signal.SIGINT):
        with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as out_dir:
            gate = Gate(tmp)
            gate.set("stall")
            path = os.path.join(out_dir, "norvis.prom")
            with open(path, "w") as f:
                f.write("old\n")
            cmd, env = command("norvis-stats", ["--prometheus", "--output", path], gate=gate)
            p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            gate.wait_for("stall")
            check(len(os.listdir(out_dir)) == 2, "a temporary file during the request: %r" % os.listdir(out_dir))
            p.send_signal(sig)
            out, err = finish(p, "--output ended by signal %d" % sig)
            check(p.returncode == -sig, "--output ended by signal %d: status %d\n%s" % (sig, p.returncode, err))
            check(os.listdir(out_dir) == ["norvis.prom"], "signal %d: left behind %r" % (sig, os.listdir(out_dir)))
            with open(path) as f:
                check(f.read() == "old\n", "signal %d: the old file is as it was" % sig)


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def station_value(text, metric, mac):
    """The value of `metric` for station `mac` in a metrics text, or None."""
    for line in text.splitlines():
        if line.startswith(metric + "{") and 'mac="%s"' % mac in line:
            return int(line.split()[-1])
    return None


def wait_for_file(path, differs_from, what):
    """The file's text once it exists and differs from `differs_from`
    (the check fails after BOUND seconds)."""
    import time
    end = time.monotonic() + BOUND
    while time.monotonic() < end:
        try:
            with open(path) as f:
                text = f.read()
            if text != differs_from:
                return text
        except FileNotFoundError:
            pass
        time.sleep(0.02)
    check(False, "%s: %s not written within %d s" % (what, path, BOUND))
    return differs_from


def norvis_exporter():
    """--prometheus --every SECONDS --output FILE: FILE rewritten every
    interval, a failed request leaves the last good file and says so once
    until one succeeds again, SIGTERM or SIGINT ends it at once (also in a
    stalled request) and leaves no temporary file."""
    import shutil
    import tempfile
    for args in (["--every", "5"], ["--every", "5", "--prometheus"], ["--every", "5", "--output", "x"],
                 ["--prometheus", "--every", "0.5", "--output", "x"], ["--prometheus", "--every", "abc", "--output", "x"],
                 ["--prometheus", "--every", "", "--output", "x"], ["--prometheus", "--every"],
                 ["--prometheus", "--every", "1", "--output", "x", "--json"],
                 ["--watch", "1", "--every", "1"]):
        expect_status("norvis-stats", args, 2, "norvis-stats: ")
    promtool = shutil.which("promtool")
    check(promtool is not None, "promtool is not installed (Debian package prometheus)")
    tx = "norvis_station_tx_data_bytes_total"
    for sig in (signal.SIGTERM, signal.SIGINT):
        with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as out_dir:
            clock, gate = SimClock(tmp), Gate(tmp)
            path = os.path.join(out_dir, "norvis.prom")
            cmd, env = command("norvis-stats", ["--prometheus", "--every", "1", "--output", path],
                               scenario=moving_scenario(), clock=clock.path, gate=gate)
            p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            first = wait_for_file(path, None, "exporter")
            if promtool:
                r = subprocess.run([promtool, "check", "metrics"], input=first.encode(),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=BOUND)
                check(r.returncode == 0, "promtool check metrics on the exporter's file:\n" + r.stdout.decode())
            base = station_value(first, tx, MAC1)
            clock.set(1)
            second = wait_for_file(path, first, "exporter, second interval")
            check(base is not None and station_value(second, tx, MAC1) == base + MOVING_RATES[MAC1][0],
                  "the second file holds the counters one second on:\n%s" % second[:300])
            if sig == signal.SIGTERM:
                # Three failed requests, then one that succeeds.
                gate.set("fail")
                for n, t in ((1, 2), (2, 3), (3, 4)):
                    clock.set(t)
                    gate.wait_for("fail", n)
                with open(path) as f:
                    check(f.read() == second, "failed requests leave the last good file")
                gate.set("open")
                clock.set(5)
                fifth = wait_for_file(path, second, "exporter after the failures")
                check(station_value(fifth, tx, MAC1) == base + 5 * MOVING_RATES[MAC1][0],
                      "written again after the failures:\n%s" % fifth[:300])
                # One more interval: the line about the recovery comes after
                # the file, and a signal inside a request ends the exporter
                # before it.
                clock.set(6)
                wait_for_file(path, fifth, "exporter, an interval after the recovery")
            else:
                # Interrupted while its request is stalled.
                gate.set("stall")
                clock.set(2)
                gate.wait_for("stall")
            p.send_signal(sig)
            out, err = finish(p, "exporter until signal %d" % sig)
            check(p.returncode == 0 and out == b"", "exporter ended by signal %d: status %d\n%s" % (sig, p.returncode, err))
            check(os.listdir(out_dir) == ["norvis.prom"], "exporter left %r" % os.listdir(out_dir))
            if sig == signal.SIGTERM:
                said = err.count("norvis-stats: the request failed; %s keeps the last metrics written" % path)
                check(said == 1, "the failure is said once, not %d times:\n%s" % (said, err))
                check(err.count("norvis-stats: %s written again" % path) == 1, "the recovery is said:\n%s" % err)
            else:
                with open(path) as f:
                    check(f.read() == second, "the file of the last good request stays")


class FullTmpfs:
    """A small tmpfs of our own, filled up but for `free` bytes once the
    files of the test are in it; None as the context value where it cannot
    be mounted (root only)."""

    def __init__(self):
        import tempfile
        self.dir = tempfile.mkdtemp()
        self.mounted = False

    def __enter__(self):
        if os.geteuid() != 0:
            print("skipped: the full file system cases (a tmpfs is mounted by root only)")
            return None
        try:
            r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", self.dir],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        except FileNotFoundError:
            print("skipped: the full file system cases (no mount command)")
            return None
        if r.returncode != 0:
            print("skipped: the full file system cases (mount: %s)" % r.stdout.decode().strip())
            return None
        self.mounted = True
        return self

    def fill(self, free):
        filler = os.path.join(self.dir, "filler")
        with open(filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError as e:
                check(e.errno == errno.ENOSPC, "filling the tmpfs: %s" % e)
        os.truncate(filler, max(0, os.path.getsize(filler) - free))

    def __exit__(self, *exc):
        if self.mounted:
            subprocess.run(["umount", self.dir])
        os.rmdir(self.dir)


def expect_stdout_full(tool, args, events=False):
    """Standard output on /dev/full: status 1 and the reason on standard error."""
    with open("/dev/full", "w") as full:
        rc, _, err = run(tool, args, events=events, stdout=full)
    what = "%s %s > /dev/full" % (tool, " ".join(args))
    check(rc == 1, "%s: status %d, expected 1\n%s" % (what, rc, err))
    mark = "%s: cannot write standard output: " % tool
    check(mark in err and err.split(mark, 1)[1].strip() != "", "%s: no reason given:\n%s" % (what, err))


def norvis_write_errors():
    """Every output form on a full device and, through --output, on a full
    and on a nearly full file system (a partial file): status 1 with the
    reason, the old file as it was and nothing else left."""
    forms = ([], ["-r"], ["--json"], ["--json", "-r"], ["--prometheus"])
    for args in forms + (["--watch", "1", "--count", "1"], ["--watch", "1", "--json", "--count", "1"]):
        expect_stdout_full("norvis-stats", args)
    for free, cases in ((0, forms), (8192, (["-r"], ["--json", "-r"]))):
        with FullTmpfs() as fs:
            if fs is None:
                return
            path = os.path.join(fs.dir, "out")
            with open(path, "w") as f:
                f.write("old\n")
            fs.fill(free)
            before = sorted(os.listdir(fs.dir))
            for args in cases:
                what = "norvis-stats %s --output on a full file system (%d bytes free)" % (" ".join(args), free)
                rc, out, err = run("norvis-stats", args + ["--output", path])
                check(rc == 1 and ("norvis-stats: cannot write %s: " % path) in err,
                      "%s: status %d\n%s" % (what, rc, err))
                with open(path) as f:
                    check(f.read() == "old\n", "%s: the old file was replaced" % what)
                check(sorted(os.listdir(fs.dir)) == before, "%s: left %r" % (what, os.listdir(fs.dir)))


# ---- marlet-stats ----

def marlet_text():
    expect_text("marlet-stats", ["-o", "radio", "-i", "wifi0"], "marlet_radio_vap.txt")


def marlet_json():
    doc = load_json("marlet-stats", ["--json", "--object", "radio", "--ifname", "wifi0", "--features", "RX,TX"])
    rx = "15cd5b07" + "00" * 92
    tx = "b168de3a" + "00" * 52
    expect_fields(doc, [
        (["result"], 0),
        (["objects", 0, "obj"], "radio"),
        (["objects", 0, "id"], "wifi0"),
        (["objects", 0, "parent"], "soc0"),
        (["objects", 0, "parent_index"], None),
        (["objects", 0, "level"], "basic"),
        (["objects", 0, "type"], "data"),
        (["objects", 0, "groups", "RX", "size"], 96),
        (["objects", 0, "groups", "RX", "hex"], rx),
        (["objects", 0, "groups", "TX", "size"], 56),
        (["objects", 0, "groups", "TX", "hex"], tx),
        (["objects", 1, "obj"], "vap"),
        (["objects", 1, "id"], "ath0"),
        (["objects", 1, "parent"], "wifi0"),
        (["objects", 1, "parent_index"], 0),     # linked to the radio record before it
        (["objects", 1, "groups", "RX", "hex"], "2a" + "00" * 95),
        (["objects", 1, "groups", "TX"], None),  # not reported
    ], "marlet-stats --json")
    check(doc is not None and len(doc["objects"]) == 2, "two records")


def marlet_usage():
    expect_usage("marlet-stats", (
        ["-l", "bogus"], ["-o", "mld"], ["-t", "both"], ["-o", "radio"],
        ["-o", "sta"], ["-o", "sta", "-m", "00:11:22:33:44:01", "-i", "ath0"],
        ["-o", "radio", "-i", "wifi0", "-f", "rx,tx"], ["-o", "radio", "-i", "wifi0", "-f", ""],
        ["--serviceid", "256"], ["--watch", "-o", "radio"], ["--count", "2"],
        ["--watch", "--count", "0"], ["-o", "vap", "-i", "ath0123456789012"], ["extra"]))


def marlet_status():
    # The library refuses or finds nothing: status 1 with its own message.
    expect_status("marlet-stats", ["-o", "radio", "-i", "wlan0"], 1, "Radio Interface name invalid.")
    expect_status("marlet-stats", ["-o", "sta", "-m", "00:11:22:33:44:99"], 1, "No object found")
    expect_status("marlet-stats", ["-o", "radio", "-i", "wifi0", "--mld-link"], 1, "Link not part of MLD")


def watch_json_lines(lines):
    events = []
    for line in lines:
        try:
            events.append(json.loads(line))
        except ValueError as e:
            check(False, "watch: line is not valid JSON (%s): %r" % (e, line))
    return events


def marlet_watch():
    link = "00" * 8 + "0807060504030201" + "e8030000" + "00" * 60 + "14000000" + "00" * 36
    want = [(["ifname"], "ath0"), (["mac"], "00:11:22:33:44:01"), (["cache_type"], 4),
            (["cookie"], 0x1122), (["kind"], "tx_link"), (["hex"], link)]

    rc, out, err = run_events(["--watch", "--json", "--count", "2"])
    check(rc == 0, "watch --count: exit status %d\n%s" % (rc, err))
    events = watch_json_lines(out.splitlines())
    check(len(events) == 2, "watch --count 2: %d events" % len(events))
    for e in events:
        expect_fields(e, want, "watch event")

    # Until SIGINT: the first event arrives, then the signal stops the mode.
    cmd, env = command("marlet-stats", ["--watch", "--json"], events=True)
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = read_line(p, "marlet watch until SIGINT: the first event").decode()
    p.send_signal(signal.SIGINT)
    rest, err = finish(p, "marlet watch until SIGINT")
    check(p.returncode == 0, "watch until SIGINT: exit status %d\n%s" % (p.returncode, err))
    for e in watch_json_lines([first] + rest.decode().splitlines()):
        expect_fields(e, want, "watch event")


def run_events(args):
    return run("marlet-stats", args, events=True)


def marlet_write_errors():
    for args, events in ((["-o", "radio", "-i", "wifi0"], False), (["--json", "-o", "radio", "-i", "wifi0"], False),
                         (["--watch", "--count", "2"], True), (["--watch", "--json", "--count", "2"], True)):
        expect_stdout_full("marlet-stats", args, events)


# ---- drovik-stats ----

def drovik_text():
    expect_text("drovik-stats", ["--module", ARGS.module, "wifi0", "7"], "drovik_htt.txt")


def drovik_json():
    doc = load_json("drovik-stats", ["-M", ARGS.module, "--json", "wifi0", "7"])
    expect_fields(doc, [
        (["module"], "htt_fw_stats"),
        (["ifname"], "wifi0"),
        (["tlvs", 0, "length"], 8),
        (["tlvs", 0, "hex"], "0100040001020304"),
        (["tlvs", 1, "length"], 10),
        (["tlvs", 1, "hex"], "02000600aabbccddeeff"),  # joined across the two events
        (["tlvs", 2, "length"], 5),
        (["tlvs", 2, "hex"], "030001007f"),
    ], "drovik-stats --json")
    check(doc is not None and len(doc["tlvs"]) == 3, "three TLVs")


def drovik_usage():
    expect_usage("drovik-stats", (
        [], ["wifi0"], ["wifi0"] + ["a"] * 9, ["wifi0", "x" * 50], ["wifi0123456789012", "7"],
        ["--module", "/nonexistent/module.so", "wifi0", "7"], ["-j", "-p", "wifi0", "7"], ["--bogus", "wifi0", "7"]))


def drovik_status():
    m = ["-M", ARGS.module]
    # The same bad arguments behind a loaded module.
    for args in (m + ["wifi0"], m + ["wifi0"] + ["a"] * 9, m + ["wifi0", "x" * 50],
                 m + ["wifi0123456789012", "7"], ["-j", "-p"] + m + ["wifi0", "7"]):
        expect_status("drovik-stats", args, 2, "drovik-stats: ")
    # Module arguments refused by the module, no module for the request,
    # no reply from the firmware: the host gets no result.
    expect_status("drovik-stats", m + ["wifi0", "notanumber"], 1, "Invalid commands args")
    expect_status("drovik-stats", ["wifi0", "7"], 1, "htt_fw_stats is not registered for drovik")
    expect_status("drovik-stats", m + ["wifi0", "7", "--wmi"], 1, "no statistics")
    rc, out, err = run("drovik-stats", m + ["--modules"])
    check(rc == 0 and "\tdrovik-stats htt_fw_stats <ifname> <private args> \n" in out,
          "--modules lists the sample's modules:\n" + out + err)


def drovik_write_errors():
    m = ["-M", ARGS.module]
    for args in (m + ["wifi0", "7"], m + ["--json", "wifi0", "7"], m + ["--print-events", "wifi0", "7"],
                 m + ["--modules"]):
        expect_stdout_full("drovik-stats", args)


GROUPS = {
    "norvis_usage": norvis_usage, "marlet_usage": marlet_usage, "drovik_usage": drovik_usage,
    "norvis_text": norvis_text, "norvis_json": norvis_json, "norvis_status": norvis_status,
    "norvis_watch": norvis_watch, "norvis_watch_text": norvis_watch_text,
    "norvis_watch_stop": norvis_watch_stop, "norvis_live_status": norvis_live_status,
    "norvis_prometheus": norvis_prometheus, "norvis_output": norvis_output,
    "norvis_watch_terminal": norvis_watch_terminal, "norvis_exporter": norvis_exporter,
    "norvis_write_errors": norvis_write_errors, "marlet_write_errors": marlet_write_errors,
    "drovik_write_errors": drovik_write_errors,
    "marlet_text": marlet_text, "marlet_json": marlet_json, "marlet_status": marlet_status,
    "marlet_watch": marlet_watch,
    "drovik_text": drovik_text, "drovik_json": drovik_json, "drovik_status": drovik_status,
}
# The groups that run the tools with no simulated router.
NO_ROUTER = ("norvis_usage", "norvis_live_status", "marlet_usage", "drovik_usage")


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--tools", required=True)
    ap.add_argument("--preload")
    ap.add_argument("--gate", help="preload object that stalls or fails discovery")
    ap.add_argument("--module")
    ap.add_argument("--data")
    ap.add_argument("--emulator", default="")
    ap.add_argument("--runtime", default="", help="libraries preloaded first (sanitizer runtimes)")
    ap.add_argument("group", choices=sorted(GROUPS))
    ARGS = ap.parse_args()
    if ARGS.group not in NO_ROUTER and not (ARGS.preload and ARGS.gate and ARGS.module and ARGS.data):
        ap.error(ARGS.group + " runs on the simulated router: --preload, --gate, --module and --data are needed")
    ARGS.emulator = [a for a in ARGS.emulator.split(",") if a]
    GROUPS[ARGS.group]()
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
