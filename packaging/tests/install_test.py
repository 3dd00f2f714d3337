#!/usr/bin/env python3
"""Checks of the install and of the OpenWrt feed packages.

  install_test.py tree WORK SOURCE CC CXX
      configures the tree as a firmware build does (prefix /usr, no tests),
      builds it and installs it into WORK/root with DESTDIR (the default set:
      what goes on the router); the file list goes to WORK/installed.txt.
      Then installs the host kit (the stand-in channel's library, header and
      wifichan.pc, which on the router come from the vendor's channel
      package) into WORK/kit.
  install_test.py manifest WORK MANIFEST
      the installed file list equals the manifest.
  install_test.py consumers WORK CC
      a C99 program for each library compiles and links with nothing but
      `pkg-config --cflags --libs <library>` over the installed tree.
  install_test.py vendor WORK SOURCE CC CXX
      the three libraries built against a channel package in directories of
      their own (the host kit's channel moved under WORK/vendor, found only
      through its wifichan.pc): each compiles with the package's header,
      never the repository's copy, and needs its library; a second package
      whose header does not compile fails the build.
  install_test.py openwrt_libs WORK SOURCE
      the daemon's OpenWrt libraries chosen one by one: with only libuci
      found (the kit's stand-in library and header moved into a prefix of
      their own), AUTO takes that libuci and the stand-ins of the other two,
      and OFF stops naming exactly the two that are missing.
  install_test.py openwrt WORK SOURCE
      every OpenWrt package Makefile installs only files the install has,
      its ABI_VERSION is the SONAME's major, and every -DWIFI_* option it
      passes exists in the CMake tree.  Then each Makefile is run by make
      against a stand-in of the SDK's rules.mk, package.mk and cmake.mk: it
      finds the sources from its own place, stops naming WIFI_SOURCE_DIR when
      copied elsewhere, and with WIFI_SOURCE_DIR copies only what its build
      needs (no tests, benchmarks or fuzz corpora), runs the patches, lists
      the copied parts in PKG_FILE_DEPENDS; the copy configures and builds
      with the Makefile's own CMake options, and its install holds every
      file the Makefile takes from $(PKG_INSTALL_DIR).  A package that
      depends on the feed's library packages builds against them as staged
      in an SDK: the firmware install's headers, libraries and .pc files,
      through pkg-config with PKG_CONFIG_SYSROOT_DIR.
"""
import difflib
import glob
import json
import os
import re
import shutil
import subprocess
import sys

LIBRARIES = ("norvis", "marlet", "drovik")
# Libraries whose host program provides collector_insert.
HOSTED = ("norvis", "drovik")
FIRMWARE_COMPONENTS = "channel;openwrt;zurstaroam;norvis;marlet;drovik;tools"


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r.stdout


def listing(root):
    out = []
    for d, dirs, files in os.walk(root):
        for f in files + [x for x in dirs if os.path.islink(os.path.join(d, x))]:
            out.append("/" + os.path.relpath(os.path.join(d, f), root))
    return sorted(out)


def tree(work, source, cc, cxx):
    shutil.rmtree(work, ignore_errors=True)
    build = os.path.join(work, "build")
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_C_COMPILER=" + cc, "-DCMAKE_CXX_COMPILER=" + cxx,
         "-DCMAKE_INSTALL_PREFIX=/usr", "-DCMAKE_INSTALL_LIBDIR=lib",
         "-DWIFI_TESTS=OFF", "-DWIFI_BENCH=OFF", "-DWIFI_COMPONENTS=" + FIRMWARE_COMPONENTS])
    run(["cmake", "--build", build, "-j", "2"])
    for dest, extra in (("root", []), ("kit", ["--component", "hostkit"])):
        env = dict(os.environ, DESTDIR=os.path.join(work, dest))
        run(["cmake", "--install", build] + extra, env=env)
    with open(os.path.join(work, "installed.txt"), "w") as f:
        f.write("".join(p + "\n" for p in listing(os.path.join(work, "root"))))


def manifest(work, path):
    have = open(os.path.join(work, "installed.txt")).read().splitlines()
    want = [l for l in open(path).read().splitlines() if l and not l.startswith("#")]
    if have != sorted(want):
        diff = difflib.unified_diff(sorted(want), have, "manifest", "installed", lineterm="")
        sys.exit("the install differs from " + path + ":\n" + "\n".join(diff))
    print(f"{len(have)} installed files match the manifest")


def consumers(work, cc):
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(work, "root")
    kit = os.path.join(work, "kit")
    # One sysroot: the router's files and the channel package beside them.
    sysroot = os.path.join(work, "sysroot")
    shutil.rmtree(sysroot, ignore_errors=True)
    shutil.copytree(root, sysroot, symlinks=True)
    shutil.copytree(kit, sysroot, symlinks=True, dirs_exist_ok=True)
    # libnl's own .pc files come from the build machine.
    host_pc = run(["pkg-config", "--variable", "pc_path", "pkg-config"]).strip()
    env = dict(os.environ, PKG_CONFIG_SYSROOT_DIR=sysroot,
               PKG_CONFIG_LIBDIR=os.path.join(sysroot, "usr/lib/pkgconfig") + ":" + host_pc)
    env.pop("PKG_CONFIG_PATH", None)
    for lib in LIBRARIES:
        flags = run(["pkg-config", "--cflags", "--libs", lib], env=env).split()
        if not any(f.startswith("-l") and f == "-l" + lib for f in flags):
            sys.exit(f"pkg-config {lib}: no -l{lib} in {flags}")
        exe = os.path.join(work, "consumer_" + lib)
        sources = [os.path.join(here, f"consumer_{lib}.c")]
        if lib in HOSTED:
            sources.append(os.path.join(here, "host_collector.c"))
        # As with a cross toolchain's sysroot: the libraries' own NEEDED
        # (the channel, libnl) are found in the sysroot, not named by the consumer.
        rpath_link = "-Wl,-rpath-link," + os.path.join(sysroot, "usr/lib")
        run([cc, "-std=c99", "-pedantic-errors", "-Wall", "-Wextra", "-Werror"] + sources + ["-o", exe] + flags +
            [rpath_link], env=env)
        print(f"{lib}: C99 consumer built with `pkg-config --cflags --libs {lib}`: {' '.join(flags)}")


def vendor_package(work, name, broken):
    """A channel package under WORK/<name>/opt/chan (header, library, .pc)."""
    kit = os.path.join(work, "kit", "usr")
    prefix = os.path.join(work, name, "opt", "chan")
    shutil.rmtree(os.path.join(work, name), ignore_errors=True)
    for d in ("include", "lib/pkgconfig"):
        os.makedirs(os.path.join(prefix, d))
    header = open(os.path.join(kit, "include", "wifi_channel.h")).read()
    if broken:
        header = "#error this vendor header does not compile\n" + header
    open(os.path.join(prefix, "include", "wifi_channel.h"), "w").write(header)
    for so in glob.glob(os.path.join(kit, "lib", "libwifichan.so*")):
        shutil.copy(so, os.path.join(prefix, "lib"), follow_symlinks=False)
    with open(os.path.join(prefix, "lib", "pkgconfig", "wifichan.pc"), "w") as f:
        f.write(f"prefix={prefix}\nlibdir=${{prefix}}/lib\nincludedir=${{prefix}}/include\n\n"
                "Name: wifichan\nDescription: vendor driver command channel\nVersion: 1.0.0\n"
                "Libs: -L${libdir} -lwifichan\nCflags: -I${includedir}\n")
    return prefix


def vendor_build(work, source, cc, cxx, prefix, name):
    build = os.path.join(work, name + "-build")
    shutil.rmtree(build, ignore_errors=True)
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_C_COMPILER=" + cc, "-DCMAKE_CXX_COMPILER=" + cxx,
         "-DWIFI_TESTS=OFF", "-DWIFI_BENCH=OFF", "-DWIFI_COMPONENTS=norvis;marlet;drovik"], env=env)
    r = subprocess.run(["cmake", "--build", build, "-j", "2"], capture_output=True, text=True, env=env)
    return build, r


def vendor(work, source, cc, cxx):
    prefix = vendor_package(work, "vendor", broken=False)
    build, r = vendor_build(work, source, cc, cxx, prefix, "vendor")
    if r.returncode != 0:
        sys.exit("build against the vendor package failed:\n" + r.stdout + r.stderr)
    ours = os.path.join(source, "platform", "channel", "include")
    compiled = 0
    for c in json.load(open(os.path.join(build, "compile_commands.json"))):
        if "/src/" not in c["file"]:
            continue
        inc = os.path.join(prefix, "include")
        if ours in c["command"] or not re.search(r"(-I|-isystem )" + re.escape(inc) + r"(\s|$)", c["command"]):
            sys.exit("not compiled against the vendor's header only: " + c["command"])
        compiled += 1
    for lib in LIBRARIES:
        so = glob.glob(os.path.join(build, "*", f"lib{lib}.so.*.*.*"))
        if len(so) != 1 or "[libwifichan.so.1]" not in run(["readelf", "-d", so[0]]):
            sys.exit(f"lib{lib}: not built, or not linked with the vendor's libwifichan.so.1")
    print(f"{compiled} sources compiled against {prefix}/include; the three libraries need its libwifichan.so.1")

    prefix = vendor_package(work, "vendor-broken", broken=True)
    _, r = vendor_build(work, source, cc, cxx, prefix, "vendor-broken")
    if r.returncode == 0 or "this vendor header does not compile" not in r.stdout + r.stderr:
        sys.exit("a vendor header that does not compile did not fail the build")
    print("a vendor header that does not compile fails the build")


def openwrt_libs(work, source):
    prefix = os.path.join(work, "openwrt-uci")
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(os.path.join(prefix, "include"))
    os.makedirs(os.path.join(prefix, "lib"))
    shutil.copy(os.path.join(source, "platform", "openwrt", "include", "uci.h"), os.path.join(prefix, "include"))
    shutil.copy(os.path.join(work, "kit", "usr", "lib", "libuci.so"), os.path.join(prefix, "lib"))
    results = {}
    for mode in ("AUTO", "OFF"):
        build = os.path.join(work, "openwrt-libs-" + mode)
        shutil.rmtree(build, ignore_errors=True)
        results[mode] = subprocess.run(
            ["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DWIFI_TESTS=OFF", "-DWIFI_BENCH=OFF",
             "-DWIFI_COMPONENTS=zurstaroam", "-DWIFI_OPENWRT_STANDINS=" + mode, "-DCMAKE_PREFIX_PATH=" + prefix],
            capture_output=True, text=True)
    auto = results["AUTO"]
    want = ["wifi: libubox: stand-in", "wifi: libuci: " + os.path.join(prefix, "lib", "libuci.so"),
            "wifi: libiwinfo: stand-in"]
    if auto.returncode != 0 or any(w not in auto.stdout for w in want):
        sys.exit("AUTO with only libuci found: expected " + repr(want) + " in:\n" + auto.stdout + auto.stderr)
    off = results["OFF"]
    text = " ".join((off.stdout + off.stderr).split())
    m = re.search(r"WIFI_OPENWRT_STANDINS=OFF: not found: (.*?); install", text)
    if off.returncode == 0 or not m or "libubox" not in m.group(1) or "libiwinfo" not in m.group(1) \
            or "libuci" in m.group(1):
        sys.exit("OFF with only libuci found did not stop naming libubox and libiwinfo:\n" + off.stdout + off.stderr)
    print("AUTO: " + "; ".join(want) + "\nOFF: not found: " + m.group(1))


def cmake_options(source):
    names = set()
    for d, dirs, files in os.walk(source):
        dirs[:] = [x for x in dirs if x not in ("build", ".git")]
        for f in files:
            if f == "CMakeLists.txt" or f.endswith(".cmake"):
                text = open(os.path.join(d, f), errors="replace").read()
                names.update(re.findall(r"option\(\s*(WIFI_[A-Z0-9_]+)", text))
                names.update(re.findall(r"set\(\s*(WIFI_[A-Z0-9_]+)\s[^)]*\bCACHE\b", text))
    return names


def soname(path):
    out = run(["readelf", "-d", path])
    m = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", out)
    return m.group(1) if m else None


def openwrt(work, source):
    root = os.path.join(work, "root")
    options = cmake_options(source)
    feed = os.path.join(source, "packaging", "openwrt")
    makefiles = sorted(glob.glob(os.path.join(feed, "*", "Makefile")))
    if not makefiles:
        sys.exit("no package Makefiles in " + feed)
    problems = []
    for mk in makefiles:
        pkg = os.path.basename(os.path.dirname(mk))
        text = open(mk).read().replace("\\\n", " ")
        # Files taken from the install: $(PKG_INSTALL_DIR)/<path or glob>.
        paths = re.findall(r"\$\(PKG_INSTALL_DIR\)(/[^\s)]+)", text)
        if not paths:
            problems.append(f"{pkg}: installs nothing from $(PKG_INSTALL_DIR)")
        for p in paths:
            if not glob.glob(root + p):
                problems.append(f"{pkg}: $(PKG_INSTALL_DIR){p} is not in the install")
        for opt in re.findall(r"-D(WIFI_[A-Z0-9_]+)=", text):
            if opt not in options:
                problems.append(f"{pkg}: -D{opt} is no option of the CMake tree")
        abi = re.search(r"^\s*ABI_VERSION\s*:?=\s*(\S+)", text, re.M)
        if pkg.startswith("lib"):
            lib = pkg[3:]
            real = glob.glob(os.path.join(root, "usr/lib", f"lib{lib}.so.*.*.*"))
            if not abi or len(real) != 1:
                problems.append(f"{pkg}: no ABI_VERSION or no single built lib{lib}.so.X.Y.Z")
            else:
                so = soname(real[0])
                if so != f"lib{lib}.so.{abi.group(1)}":
                    problems.append(f"{pkg}: ABI_VERSION {abi.group(1)} but SONAME {so}")
        comps = re.findall(r"-DWIFI_COMPONENTS=(\S+)", text)
        if len(comps) != 1:
            problems.append(f"{pkg}: not exactly one -DWIFI_COMPONENTS")
        if "CMAKE_INSTALL" in text:
            problems.append(f"{pkg}: sets CMAKE_INSTALL (its whole install would go into the staging directory)")
        if not re.search(r"^PKG_INSTALL:=1$", text, re.M):
            problems.append(f"{pkg}: no PKG_INSTALL:=1")
        print(f"{pkg}: {len(paths)} installed paths checked")
    if problems:
        sys.exit("\n".join(problems))
    for mk in makefiles:
        feed_package(work, source, mk)


# Just enough of an OpenWrt SDK for a package Makefile's source handling.
SDK_PACKAGE_MK = """INSTALL_DIR:=install -d -m0755
define Build/Patch
\ttouch $(PKG_BUILD_DIR)/.patched
endef
define BuildPackage
.PHONY: prepare
prepare:
\t$$(Build/Prepare)
print-%:
\t@echo '$$($$*)'
endef
"""


def staging(work):
    """A stand-in of the SDK's staging directory: the firmware install (the
    library packages' headers, libraries and .pc files) with the channel
    package beside it, and the build machine's json-c and libnl at their
    own paths inside it.  Returns the directory and pkg-config's environment."""
    st = os.path.join(work, "staging")
    shutil.rmtree(st, ignore_errors=True)
    shutil.copytree(os.path.join(work, "root"), st, symlinks=True)
    shutil.copytree(os.path.join(work, "kit"), st, symlinks=True, dirs_exist_ok=True)
    for mod in ("json-c", "libnl-3.0", "libnl-genl-3.0"):
        for flag in run(["pkg-config", "--cflags-only-I", "--libs-only-L", mod]).split():
            path = flag[2:]
            if flag[:2] in ("-I", "-L") and not os.path.lexists(st + path):
                os.makedirs(os.path.dirname(st + path), exist_ok=True)
                os.symlink(path, st + path)
    host_pc = run(["pkg-config", "--variable", "pc_path", "pkg-config"]).strip()
    env = dict(os.environ, PKG_CONFIG_SYSROOT_DIR=st,
               PKG_CONFIG_LIBDIR=os.path.join(st, "usr/lib/pkgconfig") + ":" + host_pc)
    env.pop("PKG_CONFIG_PATH", None)
    return st, env


def feed_package(work, source, mk):
    pkg = os.path.basename(os.path.dirname(mk))
    sdk = os.path.join(work, "sdk")
    inc = os.path.join(sdk, "include")
    os.makedirs(inc, exist_ok=True)
    open(os.path.join(sdk, "rules.mk"), "w").write("")
    open(os.path.join(inc, "package.mk"), "w").write(SDK_PACKAGE_MK)
    open(os.path.join(inc, "cmake.mk"), "w").write("CMAKE_OPTIONS:=\n")
    sdk_vars = ["TOPDIR=" + sdk, "INCLUDE_DIR=" + inc]

    def make(where, *args):
        return subprocess.run(["make", "-s", "-C", where] + sdk_vars + list(args), capture_output=True, text=True)

    # From its place in the feed: the sources three levels up.
    r = make(os.path.dirname(mk), "print-WIFI_SOURCE_DIR")
    if r.returncode != 0 or os.path.realpath(r.stdout.strip()) != os.path.realpath(source):
        sys.exit(f"{pkg}: in the feed, WIFI_SOURCE_DIR is not the repository: {r.stdout}{r.stderr}")
    # Copied into the SDK's package/ folder: a clear error, then the variable.
    copy = os.path.join(sdk, "package", pkg)
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(os.path.dirname(mk), copy)
    r = make(copy, "print-WIFI_SOURCE_DIR")
    if r.returncode == 0 or "set WIFI_SOURCE_DIR" not in r.stderr:
        sys.exit(f"{pkg}: copied out of the feed, no error naming WIFI_SOURCE_DIR: {r.stdout}{r.stderr}")
    build_dir = os.path.join(work, "pkg-build", pkg)
    shutil.rmtree(build_dir, ignore_errors=True)
    r = make(copy, "WIFI_SOURCE_DIR=" + source, "PKG_BUILD_DIR=" + build_dir, "prepare")
    if r.returncode != 0 or not os.path.exists(os.path.join(build_dir, ".patched")):
        sys.exit(f"{pkg}: Build/Prepare failed or did not patch: {r.stdout}{r.stderr}")
    copied = [os.path.relpath(os.path.join(d, f), build_dir) for d, _, fs in os.walk(build_dir) for f in fs]
    stray = [c for c in copied if re.search(r"(^|/)(tests|bench|fuzz|corpus|build|\.git)/", c)]
    if stray:
        sys.exit(f"{pkg}: copies what its build does not need: {stray[:5]}")
    size = sum(os.path.getsize(os.path.join(build_dir, c)) for c in copied)
    deps = make(copy, "WIFI_SOURCE_DIR=" + source, "print-PKG_FILE_DEPENDS").stdout.split()
    parts = make(copy, "WIFI_SOURCE_DIR=" + source, "print-WIFI_SOURCE_PARTS").stdout.split()
    if sorted(deps) != sorted(os.path.join(source, p) for p in parts):
        sys.exit(f"{pkg}: PKG_FILE_DEPENDS {deps} is not the copied parts {parts}")
    # The copy builds with the Makefile's options (here: libnl-3, the host's
    # channel package, the stand-ins where the router has OpenWrt's own).
    text = open(mk).read().replace("\\\n", " ")
    opts = re.findall(r"-D\w+=\S+", " ".join(re.findall(r"^CMAKE_OPTIONS\s*\+=(.*)$", text, re.M)))
    opts = [o.replace("libnl-tiny", "libnl-3").replace("WIFI_OPENWRT_STANDINS=OFF", "WIFI_OPENWRT_STANDINS=ON")
            for o in opts]
    # As cmake.mk installs (PKG_INSTALL:=1).
    opts += ["-DCMAKE_INSTALL_PREFIX=/usr", "-DCMAKE_INSTALL_LIBDIR=lib"]
    if re.search(r"^\s*DEPENDS\s*:?=.*\+lib(norvis|marlet|drovik)\b", text, re.M):
        st, env = staging(work)
        # The SDK's toolchain finds the libraries' own NEEDED in its sysroot.
        opts.append("-DCMAKE_EXE_LINKER_FLAGS=-Wl,-rpath-link," + os.path.join(st, "usr/lib"))
    else:
        chan = vendor_package(work, "feed-chan", broken=False)
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(chan, "lib", "pkgconfig"))
    out = os.path.join(work, "pkg-cmake", pkg)
    shutil.rmtree(out, ignore_errors=True)
    run(["cmake", "-S", build_dir, "-B", out, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"] + opts, env=env)
    run(["cmake", "--build", out, "-j", "2"], env=env)
    dest = os.path.join(work, "pkg-install", pkg)
    shutil.rmtree(dest, ignore_errors=True)
    run(["cmake", "--install", out], env=dict(env, DESTDIR=dest))
    missing = [p for p in re.findall(r"\$\(PKG_INSTALL_DIR\)(/[^\s)]+)", text) if not glob.glob(dest + p)]
    if missing:
        sys.exit(f"{pkg}: the feed copy's install lacks what the Makefile takes: {missing}")
    built = [os.path.basename(f) for f in glob.glob(os.path.join(out, "**", "*"), recursive=True)
             if os.path.isfile(f) and os.access(f, os.X_OK)]
    if any(b.startswith("libdrovik_sample") for b in built):
        sys.exit(f"{pkg}: builds the sample module")
    print(f"{pkg}: feed copy of {len(copied)} files ({size // 1024} KiB) builds with {' '.join(opts)}")


def main():
    cmd, *args = sys.argv[1:]
    {"tree": tree, "manifest": manifest, "consumers": consumers, "vendor": vendor,
     "openwrt_libs": openwrt_libs,
     "openwrt": openwrt}[cmd](*args)


if __name__ == "__main__":
    main()
