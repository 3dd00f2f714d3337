#!/usr/bin/env python3
"""End-to-end tests of the host tools: the built programs run as processes
on the simulated router (LD_PRELOAD of libsimrouter_preload.so with the test
device), natively or through the cross build's emulator.

    e2e.py --tools DIR --preload SO --module SO --data DIR
           [--emulator a,b,c] [--runtime SO:SO] GROUP

GROUP is one of the names in GROUPS below.  Text output is compared with
the hand-written files in expected/, JSON output is parsed and chosen fields
are compared with exact values, and exit statuses are checked.
"""
import argparse
import json
import os
import signal
import subprocess
import sys

ARGS = None
FAILURES = []


def command(tool, args, events=False):
    """The command line and environment that run `tool` on the simulated router."""
    preload = ARGS.preload
    if ARGS.runtime:
        # A sanitizer runtime must come first in the library list.
        preload = ARGS.runtime + ":" + preload
    scenario = os.path.join(ARGS.data, "small.scn")
    if events:
        # The driver also pushes peer statistics on its own.
        scenario += ":" + os.path.join(ARGS.data, "peer_events.scn")
    env_vars = {"LD_PRELOAD": preload, "SIMROUTER_SCENARIO": scenario}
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


def run(tool, args, events=False):
    cmd, env = command(tool, args, events)
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    sanitizer_check("%s %s" % (tool, " ".join(args)), err)
    return p.returncode, out, err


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


def norvis_status():
    for args in (["--level", "bogus"], ["-l", "radio"], ["-l", "vap", "-i", ""],
                 ["-l", "sta"], ["-l", "sta", "-m", "00:11:22:33:44"],
                 ["-l", "sta", "-m", "00:11:22:33:44:zz"], ["-l", "radio", "-i", "wifi0123456789012"],
                 ["-i", "wifi0"], ["-l", "radio", "-i", "wifi0", "-m", "00:11:22:33:44:01"],
                 ["--bogus"], ["-l"], ["extra"]):
        expect_status("norvis-stats", args, 2, "norvis-stats: ")
    expect_status("norvis-stats", ["-l", "vap", "-i", "ath9"], 1, "Could not find specified VAP.")
    expect_status("norvis-stats", ["-l", "radio", "-i", "wifi2"], 1, "Could not find specified radio.")
    expect_status("norvis-stats", ["-l", "sta", "-m", "00:11:22:33:44:99"], 1, "Could not find specified STA.")
    expect_status("norvis-stats", ["--help"], 0)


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


def marlet_status():
    for args in (["-l", "bogus"], ["-o", "mld"], ["-t", "both"], ["-o", "radio"],
                 ["-o", "sta"], ["-o", "sta", "-m", "00:11:22:33:44:01", "-i", "ath0"],
                 ["-o", "radio", "-i", "wifi0", "-f", "rx,tx"], ["-o", "radio", "-i", "wifi0", "-f", ""],
                 ["--serviceid", "256"], ["--watch", "-o", "radio"], ["--count", "2"],
                 ["--watch", "--count", "0"], ["-o", "vap", "-i", "ath0123456789012"], ["extra"]):
        expect_status("marlet-stats", args, 2, "marlet-stats: ")
    # The library refuses or finds nothing: status 1 with its own message.
    expect_status("marlet-stats", ["-o", "radio", "-i", "wlan0"], 1, "Radio Interface name invalid.")
    expect_status("marlet-stats", ["-o", "sta", "-m", "00:11:22:33:44:99"], 1, "No object found")
    expect_status("marlet-stats", ["-o", "radio", "-i", "wifi0", "--mld-link"], 1, "Link not part of MLD")
    expect_status("marlet-stats", ["--help"], 0)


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
    first = p.stdout.readline().decode()
    p.send_signal(signal.SIGINT)
    rest, err = p.communicate()
    sanitizer_check("watch until SIGINT", err.decode())
    check(p.returncode == 0, "watch until SIGINT: exit status %d\n%s" % (p.returncode, err.decode()))
    for e in watch_json_lines([first] + rest.decode().splitlines()):
        expect_fields(e, want, "watch event")


def run_events(args):
    return run("marlet-stats", args, events=True)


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


def drovik_status():
    m = ["-M", ARGS.module]
    for args in ([], m + ["wifi0"], m + ["wifi0"] + ["a"] * 9, m + ["wifi0", "x" * 50],
                 m + ["wifi0123456789012", "7"], ["--module", "/nonexistent/module.so", "wifi0", "7"],
                 ["-j", "-p"] + m + ["wifi0", "7"], ["--bogus", "wifi0", "7"]):
        expect_status("drovik-stats", args, 2, "drovik-stats: ")
    # Module arguments refused by the module, no module for the request,
    # no reply from the firmware: the host gets no result.
    expect_status("drovik-stats", m + ["wifi0", "notanumber"], 1, "Invalid commands args")
    expect_status("drovik-stats", ["wifi0", "7"], 1, "htt_fw_stats is not registered for drovik")
    expect_status("drovik-stats", m + ["wifi0", "7", "--wmi"], 1, "no statistics")
    expect_status("drovik-stats", ["--help"], 0)
    rc, out, err = run("drovik-stats", m + ["--modules"])
    check(rc == 0 and "\tdrovik-stats htt_fw_stats <ifname> <private args> \n" in out,
          "--modules lists the sample's modules:\n" + out + err)


GROUPS = {
    "norvis_text": norvis_text, "norvis_json": norvis_json, "norvis_status": norvis_status,
    "marlet_text": marlet_text, "marlet_json": marlet_json, "marlet_status": marlet_status,
    "marlet_watch": marlet_watch,
    "drovik_text": drovik_text, "drovik_json": drovik_json, "drovik_status": drovik_status,
}


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--tools", required=True)
    ap.add_argument("--preload", required=True)
    ap.add_argument("--module", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--runtime", default="", help="libraries preloaded first (sanitizer runtimes)")
    ap.add_argument("group", choices=sorted(GROUPS))
    ARGS = ap.parse_args()
    ARGS.emulator = [a for a in ARGS.emulator.split(",") if a]
    GROUPS[ARGS.group]()
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
