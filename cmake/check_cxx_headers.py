#!/usr/bin/env python3
"""A deliverable includes no C++ header that needs the C library's configuration.

  check_cxx_headers.py <compile_commands.json> <source dir> <folder>...

Compiles (preprocesses, with -M) every C++ source under the given folders
as the build compiles it and lists the headers it reaches.  A header of the
C++ library (libstdc++'s include directories) is accepted only if the
closure of the accepted headers below reaches it: headers that are
templates and constants over the C headers.  Threads (gthr, <mutex>,
<atomic>'s waiting), locales and streams depend on how the C++ library was
configured for its C library (glibc on Debian, musl on the router) and are
refused.  Exits 1 naming each refused header and the source that reaches it.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ACCEPTED = ["array", "span", "cstddef", "cstdint", "cstring", "cstdlib", "cstdio", "cerrno", "climits",
            "csignal", "ctime", "cstdarg", "type_traits", "utility", "limits", "initializer_list",
            # the C++ library's wrapper of the C header
            "stdlib.h"]
# Headers of the C++ library that carry its C library's configuration.
CONFIGURED = re.compile(r"(gthr|c\+\+locale|std_mutex|atomic_wait|c\+\+io|basic_file|locale|ios_base|mutex"
                        r"|/atomic$|/thread$|/iostream$|/string$)")


def deps(cmd, cwd):
    """The headers one compile command reaches."""
    args = shlex.split(cmd)
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    r = subprocess.run(out + ["-M", "-MF", "-"], cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"preprocessing failed: {' '.join(out)}\n{r.stderr}")
    text = r.stdout.replace("\\\n", " ")
    return [os.path.normpath(os.path.join(cwd, p)) for p in text.split(":", 1)[1].split()]


def cxx_dirs(compiler):
    r = subprocess.run([compiler, "-x", "c++", "-E", "-v", "/dev/null"], capture_output=True, text=True)
    dirs, on = [], False
    for line in r.stderr.splitlines():
        if line.startswith("#include <...>"):
            on = True
        elif line.startswith("End of search list"):
            on = False
        elif on and "/c++/" in line:
            dirs.append(os.path.normpath(line.strip()))
    return dirs


def main():
    db, top, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    entries = json.load(open(db))
    roots = [os.path.join(os.path.abspath(top), f) + os.sep for f in folders]
    ours = [e for e in entries if e["file"].endswith(".cpp") and any(e["file"].startswith(r) for r in roots)]
    if not ours:
        sys.exit("no C++ source of the deliverables in " + db)
    compiler = shlex.split(ours[0]["command"])[0]
    libdirs = cxx_dirs(compiler)
    if not libdirs:
        sys.exit(f"{compiler}: no C++ library include directory found")

    def in_lib(p):
        return any(p.startswith(d + os.sep) for d in libdirs)

    # The closure of the accepted headers, as this compiler's library has it.
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as probe:
        probe.write("".join(f"#include <{h}>\n" for h in ACCEPTED))
    try:
        allowed = {p for p in deps(f"{compiler} -std=c++20 -c {probe.name}", "/") if in_lib(p)}
    finally:
        os.unlink(probe.name)
    bad = sorted(p for p in allowed if CONFIGURED.search(p))
    if bad:
        sys.exit("the accepted headers themselves reach configured ones: " + ", ".join(bad))

    refused = []
    for e in ours:
        for p in deps(e["command"], e["directory"]):
            if in_lib(p) and p not in allowed:
                refused.append((os.path.relpath(e["file"], top), p))
    for src, hdr in refused:
        print(f"{src}: includes {hdr}, which is not among the C++ headers a deliverable may use")
    if refused:
        sys.exit(1)
    print(f"{len(ours)} sources reach only C headers and {len(allowed)} configuration-free C++ library headers")


if __name__ == "__main__":
    main()
