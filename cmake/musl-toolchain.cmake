# Build against musl, the router's C library, with Debian's compilers and
# musl packages (musl-dev, musl-tools, musl-dev:armhf):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/musl-toolchain.cmake -DWIFI_MUSL_ARCH=x86_64|armhf
#         -DWIFI_MUSL_SYSROOT=<dir> ...
# WIFI_MUSL_SYSROOT holds what musl's include directory lacks: the kernel's
# headers (<dir>/include/{linux,asm,asm-generic}) and libnl built against
# musl (<dir>/usr, with its .pc files).  scripts/musl.sh prepares it.
#
# C++ sources see libstdc++'s headers, which Debian configured for glibc:
# their only use of the C library's configuration that the deliverables'
# headers reach is the __GLIBC_PREREQ test in bits/os_defines.h, answered
# here as "no glibc".  Headers that need more (threads, locales, <atomic>'s
# waiting) do not compile; the header check of the native build keeps the
# deliverables off them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WIFI_MUSL_ARCH WIFI_MUSL_SYSROOT)
if(NOT WIFI_MUSL_ARCH)
  set(WIFI_MUSL_ARCH x86_64)
endif()
if(WIFI_MUSL_ARCH STREQUAL "armhf")
  set(CMAKE_SYSTEM_PROCESSOR arm)
  set(gnu arm-linux-gnueabihf)
  set(musl arm-linux-musleabihf)
  set(prefix arm-linux-gnueabihf-)
  set(cxxinc /usr/arm-linux-gnueabihf/include/c++/12)
  set(cxxarch ${cxxinc}/arm-linux-gnueabihf)
  set(cpu "-mcpu=cortex-a7 -mfpu=neon-vfpv4 -mfloat-abi=hard")
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
elseif(WIFI_MUSL_ARCH STREQUAL "x86_64")
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  set(gnu x86_64-linux-gnu)
  set(musl x86_64-linux-musl)
  set(prefix "")
  set(cxxinc /usr/include/c++/12)
  set(cxxarch /usr/include/x86_64-linux-gnu/c++/12)
  set(cpu "")
else()
  message(FATAL_ERROR "WIFI_MUSL_ARCH: unknown value '${WIFI_MUSL_ARCH}'; allowed: x86_64, armhf")
endif()
set(specs /usr/lib/${musl}/musl-gcc.specs)
if(NOT EXISTS ${specs})
  message(FATAL_ERROR "${specs} not found: install the Debian packages musl-dev, musl-tools and musl-dev:armhf "
                      "(scripts/deps.sh musl)")
endif()
set(CMAKE_C_COMPILER ${prefix}gcc)
set(CMAKE_CXX_COMPILER ${prefix}g++)
set(CMAKE_NM ${prefix}nm CACHE FILEPATH "")
set(CMAKE_READELF ${prefix}readelf CACHE FILEPATH "")
set(common "-specs ${specs} ${cpu} -idirafter ${WIFI_MUSL_SYSROOT}/include")
set(CMAKE_C_FLAGS_INIT "${common}")
set(CMAKE_CXX_FLAGS_INIT "${common} -isystem ${cxxinc} -isystem ${cxxarch} '-D__GLIBC_PREREQ(maj,min)=0'")
# (The compile flags, -specs included, reach the link too.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-undefined")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-undefined")
# libnl and nothing else from outside: no glibc library may be found.
set(CMAKE_FIND_ROOT_PATH ${WIFI_MUSL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${WIFI_MUSL_SYSROOT}/usr/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${WIFI_MUSL_SYSROOT})
