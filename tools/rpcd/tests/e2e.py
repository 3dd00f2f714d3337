#!/usr/bin/env python3
"""End-to-end tests of the rpcd plugin wifi-stats: the built program runs as
rpcd runs it (`list`, `call METHOD` with the arguments on standard input) on
the simulated router (LD_PRELOAD of libsimrouter_preload.so with
data/small.scn), natively or through the cross build's emulator.

    e2e.py --plugin EXE --acl FILE [--tools DIR --preload SO --data DIR]
           [--emulator a,b,c] [--runtime SO:SO] GROUP

Every run must print exactly one JSON object on standard output.  Answers
are compared with what norvis-stats and marlet-stats print for the same
requests; every error answer is {"error": TEXT} with the text given here.

The groups list, roaming, errors and nodriver need no simulated router
(nodriver needs its absence: the machine has no Wi-Fi driver), so they also
run against a build whose C library the simulated router was not built for.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

ARGS = None
FAILURES = []
# Seconds one run may take (an emulated build on a loaded machine).
BOUND = 60

STA1 = "00:11:22:33:44:01"
STA2 = "00:11:22:33:44:02"


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL: " + what)


def command(exe, args, scenario=None, env_extra=None):
    env_vars = {}
    if ARGS.preload:
        preload = ARGS.preload
        if ARGS.runtime:
            # A sanitizer runtime must come first in the library list.
            preload = ARGS.runtime + ":" + preload
        env_vars = {"LD_PRELOAD": preload,
                    "SIMROUTER_SCENARIO": scenario or os.path.join(ARGS.data, "small.scn")}
    env_vars.update(env_extra or {})
    env = dict(os.environ)
    if ARGS.emulator:
        # The emulator passes -E variables to the program only.
        cmd = list(ARGS.emulator)
        for k, v in env_vars.items():
            cmd += ["-E", "%s=%s" % (k, v)]
        return cmd + [exe] + args, env
    env.update(env_vars)
    return [exe] + args, env


def run(exe, args, stdin=b"", scenario=None, env_extra=None):
    cmd, env = command(exe, args, scenario, env_extra)
    # rpcd runs plugins from / with umask 077.
    p = subprocess.run(cmd, env=env, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=BOUND, cwd="/", preexec_fn=lambda: os.umask(0o077))
    err = p.stderr.decode("utf-8", "replace")
    for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
        check(mark not in err, "%s: sanitizer report:\n%s" % (" ".join(args), err))
    return p.returncode, p.stdout, err


def one_object(out, what):
    """The single JSON object that is the whole of `out`, or None."""
    try:
        doc = json.loads(out.decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as e:
        check(False, "%s: standard output is not one JSON value (%s):\n%r" % (what, e, out[:2000]))
        return None
    check(isinstance(doc, dict), "%s: the answer is not an object: %r" % (what, doc))
    return doc


def call(method, args=None, raw=None, scenario=None, env_extra=None):
    """The plugin's answer to one call; `raw` is the input as bytes."""
    stdin = raw if raw is not None else json.dumps(args if args is not None else {}).encode()
    rc, out, err = run(ARGS.plugin, ["call", method], stdin, scenario, env_extra)
    what = "call %s %r" % (method, stdin[:200])
    return one_object(out, what), rc, what


def tool_json(tool, args, scenario=None):
    rc, out, err = run(os.path.join(ARGS.tools, tool), args, scenario=scenario)
    check(rc == 0 or tool == "marlet-stats", "%s %s: exit status %d\n%s" % (tool, " ".join(args), rc, err))
    text = out.decode()
    # marlet names unknown feature keywords on standard output, first.
    if tool == "marlet-stats" and "\n{" in text and not text.startswith("{"):
        text = text[text.index("\n{") + 1:]
    try:
        return json.loads(text)
    except ValueError:
        check(False, "%s %s: no JSON\n%s" % (tool, " ".join(args), out[:500]))
        return None


def expect_answer(doc, rc, what, want):
    check(doc == want, "%s: answer differs from the tool's document" % what)
    check(rc == 0, "%s: exit status %d" % (what, rc))


def expect_error(doc, rc, what, text):
    check(doc == {"error": text}, "%s: answer %r, expected the error %r" % (what, doc, text))
    check(rc != 0, "%s: exit status 0 for an error answer" % what)


# ---- groups ----

def group_list():
    rc, out, err = run(ARGS.plugin, ["list"])
    doc = one_object(out, "list")
    check(rc == 0, "list: exit status %d" % rc)
    mac = "aa:bb:cc:dd:ee:ff"
    check(doc == {
        "ap": {},
        "station": {"mac": mac},
        "telemetry": {"object": "ap", "level": "basic", "type": "data", "features": "RX,TX",
                      "recursive": False, "ifname": "wifi0", "mac": mac},
        "roaming": {},
    }, "list: methods and argument examples: %r" % doc)
    # The ACL grants read access to exactly the listed methods.
    with open(ARGS.acl) as f:
        acl = json.load(f)
    granted = [m for role in acl.values() for m in role["read"]["ubus"].get("wifi-stats", [])]
    check(sorted(granted) == sorted(doc or {}), "ACL grants %r, list has %r" % (granted, sorted(doc or {})))
    # list touches neither the driver nor the network: it answers the same
    # with no simulated router at all.
    cmd = ([] if not ARGS.emulator else list(ARGS.emulator)) + [ARGS.plugin, "list"]
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=BOUND)
    check(one_object(p.stdout, "list without the router") == doc, "list differs without the router")


def group_ap():
    want = tool_json("norvis-stats", ["--json", "--recursive"])
    for stdin in (b"{}", b"", b" \n"):
        doc, rc, what = call("ap", raw=stdin)
        expect_answer(doc, rc, what, want)


def group_station():
    for mac in (STA2, STA1.upper()):
        want = tool_json("norvis-stats", ["--json", "--level", "sta", "--mac", mac])
        if want is not None:
            # Where the station is associated.
            want = dict(want, vap="ath0", radio="wifi0")
        doc, rc, what = call("station", {"mac": mac})
        expect_answer(doc, rc, what, want)


def group_telemetry():
    cases = [
        ({}, []),
        ({"object": "radio", "ifname": "wifi0", "features": "RX,TX"},
         ["--object", "radio", "--ifname", "wifi0", "--features", "RX,TX"]),
        ({"object": "ap", "level": "advance", "type": "data", "recursive": True},
         ["--object", "ap", "--level", "advance", "--type", "data", "--recursive"]),
        ({"object": "vap", "ifname": "ath0", "type": "ctrl", "recursive": False},
         ["--object", "vap", "--ifname", "ath0", "--type", "ctrl"]),
    ]
    for args, tool_args in cases:
        want = tool_json("marlet-stats", ["--json"] + tool_args)
        doc, rc, what = call("telemetry", args)
        expect_answer(doc, rc, what, want)
    # The library names an unknown keyword on standard output: the answer
    # is still the only thing there.
    want = tool_json("marlet-stats", ["--json", "--features", "RX,NOPE,TX"])
    doc, rc, what = call("telemetry", {"features": "RX,NOPE,TX"})
    expect_answer(doc, rc, what, want)


def group_roaming():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "status.json")
        status = {"version": 1, "pid": 42, "started": 1700000000, "updated": 1700000100,
                  "passes": 7, "stations": [{"section": "sta0", "ifname": "sta0", "ssid": "Caf\u00e9 \u2615",
                                             "signal": None, "learned_frequencies": [2412, 5180],
                                             "last_roam": None}]}
        with open(path, "w") as f:
            json.dump(status, f, ensure_ascii=False, indent=1)
        env = {"WIFI_STATS_STATUS_FILE": path}
        doc, rc, what = call("roaming", {}, env_extra=env)
        check(doc == status, "%s: %r differs from the status file" % (what, doc))
        check(rc == 0, "%s: exit status %d" % (what, rc))

        bad = [("", "not one JSON object"), ("{\"version\": ", "not one JSON object"),
               ("[1, 2]", "not one JSON object"), ("{} {}", "not one JSON object")]
        for text, _ in bad:
            with open(path, "w") as f:
                f.write(text)
            doc, rc, what = call("roaming", {}, env_extra=env)
            expect_error(doc, rc, what + " status %r" % text,
                         "roaming status %s is not one JSON object" % path)
        with open(path, "w") as f:
            f.write("{\"pad\": \"" + "x" * (256 * 1024) + "\"}")
        doc, rc, what = call("roaming", {}, env_extra=env)
        expect_error(doc, rc, what + " (large)", "roaming status %s is larger than 262144 bytes" % path)
        missing = os.path.join(tmp, "gone", "status.json")
        doc, rc, what = call("roaming", {}, env_extra={"WIFI_STATS_STATUS_FILE": missing})
        expect_error(doc, rc, what, "no roaming status (%s is missing: is the roaming daemon running?)"
                     % missing)
        doc, rc, what = call("roaming", {}, env_extra={"WIFI_STATS_STATUS_FILE": tmp})
        check(doc is not None and set(doc) == {"error"} and doc["error"].startswith(
            "cannot read the roaming status %s" % tmp), "%s: a directory: %r" % (what, doc))


def group_errors():
    not_mac = "argument 'mac' is not a MAC address (aa:bb:cc:dd:ee:ff)"
    cases = [
        # method, input, error text
        ("nosuch", b"{}", "unknown method 'nosuch'"),
        ("ap", b"{\"mac\": ", "the arguments are not valid JSON"),
        ("ap", b"{} x", "the arguments are not valid JSON"),
        ("ap", b"{}{}", "the arguments are not valid JSON"),
        ("ap", b"\xff", "the arguments are not valid JSON"),
        ("ap", b"{\"a\": " + b"[" * 20000 + b"]" * 20000 + b"}", "the arguments are not valid JSON"),
        ("ap", b"[1]", "the arguments are not a JSON object"),
        ("ap", b"5", "the arguments are not a JSON object"),
        ("ap", b"null", "the arguments are not a JSON object"),
        ("ap", b"{\"x\": 1}", "unknown argument 'x'"),
        ("station", b"{}", "missing argument 'mac'"),
        ("station", b"{\"mac\": 5}", "argument 'mac' must be a string"),
        ("station", b"{\"mac\": \"zz\"}", not_mac),
        ("station", b"{\"mac\": \"00:11:22:33:44:02 \"}", not_mac),
        ("station", b"{\"mac\": \"00:11:22:33:44:02\\u0000\"}", "argument 'mac' holds a NUL character"),
        ("telemetry", b"{\"object\": \"soc\"}", "argument 'object' must be ap, radio, vap or sta"),
        ("telemetry", b"{\"level\": \"full\"}", "argument 'level' must be basic, advance or debug"),
        ("telemetry", b"{\"type\": \"mgmt\"}", "argument 'type' must be data or ctrl"),
        ("telemetry", b"{\"recursive\": \"yes\"}", "argument 'recursive' must be a boolean"),
        ("telemetry", b"{\"recursive\": 1}", "argument 'recursive' must be a boolean"),
        ("telemetry", b"{\"object\": \"radio\"}", "object radio needs the argument 'ifname'"),
        ("telemetry", b"{\"object\": \"sta\"}", "object sta needs the argument 'mac'"),
        ("telemetry", b"{\"object\": \"sta\", \"mac\": \"00:11:22:33:44:01\", \"ifname\": \"ath0\"}",
         "argument 'ifname' is not used for object sta"),
        ("telemetry", b"{\"object\": \"vap\", \"ifname\": \"ath0\", \"mac\": \"00:11:22:33:44:01\"}",
         "argument 'mac' is only used for object sta"),
        ("telemetry", b"{\"object\": \"vap\", \"ifname\": \"a-name-of-16-chr\"}",
         "argument 'ifname' must have 1 to 15 characters"),
        ("telemetry", b"{\"object\": \"vap\", \"ifname\": \"\"}",
         "argument 'ifname' must have 1 to 15 characters"),
        ("telemetry", b"{\"features\": \"rx,tx\"}", "argument 'features' names no known feature"),
        ("telemetry", b"{\"features\": \"" + b"RX," * 100 + b"\"}",
         "argument 'features' is longer than 255 characters"),
        ("ap", b"x" * (64 * 1024 + 1), "the arguments are longer than 65536 bytes"),
    ]
    for method, stdin, text in cases:
        doc, rc, what = call(method, raw=stdin)
        expect_error(doc, rc, what, text)
    # A command line rpcd never gives still answers one object.
    for argv in ([], ["call"], ["list", "x"], ["call", "ap", "x"], ["get", "ap"]):
        rc, out, err = run(ARGS.plugin, argv)
        doc = one_object(out, "wifi-stats %s" % " ".join(argv))
        check(doc == {"error": "usage: wifi-stats list | wifi-stats call METHOD (arguments on standard input)"},
              "wifi-stats %s: %r" % (" ".join(argv), doc))
        check(rc == 2, "wifi-stats %s: exit status %d, expected 2" % (" ".join(argv), rc))


def group_refused():
    """Requests the libraries refuse or cannot answer."""
    cases = [
        ("station", {"mac": "00:11:22:33:44:99"}, "station not found"),
        ("telemetry", {"object": "vap", "ifname": "nosuch0"}, "telemetry request failed (-22)"),
        # A radio that is down is not in the library's tree.
        ("telemetry", {"object": "radio", "ifname": "wifi2"}, "telemetry request failed (-1)"),
    ]
    for method, args, text in cases:
        doc, rc, what = call(method, args)
        expect_error(doc, rc, what, text)


def group_nodriver():
    """The machine's own kernel, without a Wi-Fi driver."""
    # No radio: the library delivers nothing.
    doc, rc, what = call("ap", {})
    expect_error(doc, rc, what, "no statistics from the driver")
    doc, rc, what = call("station", {"mac": STA1})
    expect_error(doc, rc, what, "station not found")
    # No radio with cfg80211: the library refuses every request.
    doc, rc, what = call("telemetry", {})
    expect_error(doc, rc, what, "telemetry request failed (-22)")


def group_output():
    """An answer too large for one ubus message is an error, not a broken
    connection: an access point with many stations."""
    with open(os.path.join(ARGS.data, "small.scn")) as f:
        lines = f.read().splitlines()
    # More stations on ath0, after its last station record.
    last = max(i for i, l in enumerate(lines) if l.startswith("  station_stats"))
    extra = []
    for n in range(3, 260):
        mac = [0x00, 0x11, 0x22, 0x33, 0x40 + (n >> 8), n & 0xff]
        at = " ".join("@%d u8 0x%02x" % (45 + k, b) for k, b in enumerate(mac))
        extra.append("  station zeros 440 @0 u16 440 %s @106 u16 %d @236 u8 2" % (at, n))
    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "big.scn")
        with open(big, "w") as f:
            f.write("\n".join(lines[:last + 1] + extra + lines[last + 1:]) + "\n")
        rc, out, err = run(ARGS.plugin, ["call", "ap"], b"{}", scenario=big)
        doc = one_object(out, "call ap (259 stations)")
        check(len(out) <= 512 * 1024, "call ap (259 stations): %d bytes on standard output" % len(out))
        check(doc is not None and set(doc) == {"error"} and doc["error"].startswith("the answer would be ")
              and doc["error"].endswith(" bytes, more than the 524288 that fit in one message: "
                                        "ask for one station (method station)"),
              "call ap (259 stations): %r" % (doc if doc is None or "error" in doc else "a tree"))
        # One station on its own still answers.
        doc, rc, what = call("station", {"mac": STA2}, scenario=big)
        check(doc is not None and doc.get("macaddr") == STA2 and rc == 0,
              "%s: %r" % (what, doc if doc is None or "error" in doc else doc.get("macaddr")))


GROUPS = {"list": group_list, "ap": group_ap, "station": group_station, "telemetry": group_telemetry,
          "roaming": group_roaming, "errors": group_errors, "refused": group_refused, "output": group_output,
          "nodriver": group_nodriver}
# The groups that run on the simulated router.
ROUTER = {"ap", "station", "telemetry", "refused", "output"}


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--plugin", required=True)
    p.add_argument("--tools")
    p.add_argument("--preload")
    p.add_argument("--data")
    p.add_argument("--acl", required=True)
    p.add_argument("--emulator", default="")
    p.add_argument("--runtime", default="")
    p.add_argument("group", choices=sorted(GROUPS))
    ARGS = p.parse_args()
    ARGS.emulator = [a for a in ARGS.emulator.split(",") if a]
    if ARGS.group in ROUTER and not (ARGS.tools and ARGS.preload and ARGS.data):
        p.error("group %s runs on the simulated router: --tools, --preload and --data" % ARGS.group)
    if ARGS.group == "nodriver" and ARGS.preload:
        p.error("group nodriver runs without the simulated router")
    GROUPS[ARGS.group]()
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
