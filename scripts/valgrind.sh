#!/usr/bin/env bash
# Runs the test suite under valgrind memcheck.
#   scripts/valgrind.sh
# Builds the native Debug suite without sanitizers in build/valgrind
# (WIFI_BUILD_DIR overrides it; WIFI_JOBS build jobs), then
# runs every CTest test that is one of the build's own executables (each
# GoogleTest case on its own, as CTest lists it) under memcheck, children
# included (the daemon started by its end-to-end tests), VALGRIND_JOBS at a
# time (default: one per processor).  A test fails when it fails, when
# memcheck reports an error, or when a block is definitely or indirectly
# lost.  Tests that are not our programs (header compiles, export and
# runtime checks done by cmake scripts) and the tests listed in `skip` below
# are not run.  Logs: build/valgrind/memcheck/<test>/ (output.log, valgrind.<pid>.log).  Prints
# "N passed, N failed" (and the number skipped); exits non-zero on any
# failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${WIFI_BUILD_DIR:-$top/build/valgrind}
# A relative build directory is the tree's: the tests run from their own directories.
case "$build" in /*) ;; *) build="$top/$build" ;; esac
jobs=${VALGRIND_JOBS:-$(nproc)}

"$top/scripts/deps.sh"
mkdir -p "$top/build"
command -v valgrind >/dev/null || {
	echo "valgrind.sh: installing valgrind"
	sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
	$sudo apt-get install -y -qq --no-install-recommends valgrind >/dev/null
}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWIFI_BENCH=OFF -DWIFI_WERROR=ON \
	>"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "${WIFI_JOBS:-$(nproc)}"

# Tests that cannot run under memcheck: "<executable>:<regular expression
# over the CTest name> # <reason>".
skip=(
	'simrouter_preload_probe:. # LD_PRELOAD test: valgrind puts its own preload objects first'
	'stress_tests:. # 10^5 events across threads that memcheck runs one at a time take many minutes; the same tests run natively, under ASan and under TSan'
)

# Errors that are not the code under test's.
supp="$build/valgrind.supp"
cat >"$supp" <<'SUPP'
# GoogleTest prints a test parameter without a printer as raw bytes,
# padding included.
{
   gtest-raw-bytes-of-a-test-parameter
   Memcheck:Value8
   ...
   fun:*PrintByteSegmentInObjectTo*
}
{
   gtest-raw-bytes-of-a-test-parameter
   Memcheck:Cond
   ...
   fun:*PrintByteSegmentInObjectTo*
}
SUPP

ctest --test-dir "$build" --show-only=json-v1 >"$build/tests.json"
rm -rf "$build/memcheck"
mkdir -p "$build/memcheck"

SUPP="$supp" BUILD="$build" JOBS="$jobs" SKIP="$(printf '%s\n' "${skip[@]}")" python3 - <<'PY'
import json, os, re, signal, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

build = os.environ["BUILD"]
skips = []
for line in os.environ["SKIP"].splitlines():
    if line.strip():
        where, reason = line.split(" # ", 1)
        exe, pattern = where.split(":", 1)
        skips.append((exe, re.compile(pattern), reason))
tests = json.load(open(os.path.join(build, "tests.json")))["tests"]

vg = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
      "--errors-for-leak-kinds=definite,indirect", "--show-leak-kinds=definite,indirect",
      "--trace-children=yes",
      # The outside commands faked by shell scripts, and the system's tools.
      "--trace-children-skip=/bin/*,/usr/bin/*,/usr/sbin/*,*/tests/fake/*",
      "--child-silent-after-fork=no", "--num-callers=30",
      "--suppressions=" + os.environ["SUPP"]]

def ours(cmd):
    return bool(cmd) and os.path.realpath(cmd[0]).startswith(os.path.realpath(build) + os.sep)

def props(t):
    out = {}
    for p in t.get("properties", []):
        out[p["name"]] = p["value"]
    return out

plan, skipped = [], []
for t in tests:
    name, cmd = t["name"], t.get("command", [])
    if not ours(cmd):
        continue
    exe = os.path.basename(cmd[0])
    reason = next((r for e, p, r in skips if e == exe and p.search(name)), None)
    if reason:
        skipped.append((name, reason))
    else:
        plan.append(t)

def default_signals():
    # As from an interactive shell, even when this script runs in the
    # background (which leaves SIGINT and SIGQUIT ignored).
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)

def run(item):
    index, t = item
    name, cmd, p = t["name"], t["command"], props(t)
    env = dict(os.environ)
    for kv in p.get("ENVIRONMENT", []):
        k, _, v = kv.partition("=")
        env[k] = v
    d = os.path.join(build, "memcheck",
                     f"{index:04d}-" + re.sub(r"[^A-Za-z0-9_.-]", "_", name)[:80])
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "output.log"), "w") as f:
        rc = subprocess.call(vg + ["--log-file=" + os.path.join(d, "valgrind.%p.log")] + cmd,
                             cwd=p.get("WORKING_DIRECTORY", build), env=env,
                             stdout=f, stderr=subprocess.STDOUT, preexec_fn=default_signals)
    # Errors of traced children do not reach the test's exit status.
    findings = []
    for log in sorted(os.listdir(d)):
        if not log.startswith("valgrind."):
            continue
        for line in open(os.path.join(d, log), errors="replace"):
            if re.search(r"ERROR SUMMARY: [1-9]|definitely lost: [1-9]|indirectly lost: [1-9]", line):
                findings.append(f"{log}: {line.strip()}")
    return name, rc, d, findings

failed = []
with ThreadPoolExecutor(max_workers=int(os.environ["JOBS"])) as ex:
    for name, rc, d, findings in ex.map(run, enumerate(plan)):
        if rc != 0 or findings:
            failed.append((name, rc, d, findings))
            print(f"FAILED {name} (exit {rc}): {d}", flush=True)
            for line in findings:
                print(f"  {line}", flush=True)

for name, reason in skipped:
    print(f"skipped {name}: {reason}")
print(f"valgrind: {len(plan) - len(failed)} passed, {len(failed)} failed ({len(skipped)} skipped)")
sys.exit(1 if failed else 0)
PY
