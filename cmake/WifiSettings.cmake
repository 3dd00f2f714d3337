# Language, warnings, definitions and libnl: one description for the main
# build (CMakeLists.txt) and the fuzz build (fuzz/CMakeLists.txt).

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 99)
set(CMAKE_C_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Warnings are errors in our own builds (scripts/test.sh, CI) only: a
# distribution or an SDK with another compiler must still build.
option(WIFI_WERROR "Treat compiler warnings as errors" OFF)

add_compile_options(-Wall -Wextra -Wmissing-declarations
  $<$<BOOL:${WIFI_WERROR}>:-Werror>
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>
  $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
# 32-bit builds read 64-bit host file systems under qemu; musl's off_t is
# 64-bit anyway.
add_compile_definitions(_FILE_OFFSET_BITS=64 _GNU_SOURCE)

# wifi_check_choice(<variable> <allowed values...>): stops configuration
# when the variable holds a value that is not one of them.
function(wifi_check_choice var)
  foreach(v IN LISTS ${var})
    if(NOT v IN_LIST ARGN)
      string(JOIN ", " allowed ${ARGN})
      message(FATAL_ERROR "${var}: unknown value '${v}'; allowed: ${allowed}")
    endif()
  endforeach()
endfunction()

# The netlink library: full libnl (Debian, glibc or musl builds) or
# libnl-tiny (OpenWrt).  The sources use only what both provide.
set(WIFI_LIBNL "libnl-3" CACHE STRING "Netlink library: libnl-3 or libnl-tiny")
set_property(CACHE WIFI_LIBNL PROPERTY STRINGS libnl-3 libnl-tiny)
wifi_check_choice(WIFI_LIBNL libnl-3 libnl-tiny)
if(WIFI_LIBNL STREQUAL "libnl-tiny")
  set(WIFI_LIBNL_MODULES libnl-tiny)
  set(wifi_libnl_hint "libnl-tiny (OpenWrt's package libnl-tiny, or its libnl-tiny.pc on PKG_CONFIG_PATH)")
else()
  set(WIFI_LIBNL_MODULES libnl-3.0 libnl-genl-3.0)
  set(wifi_libnl_hint "the Debian packages libnl-3-dev and libnl-genl-3-dev")
endif()

find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config (or run scripts/deps.sh)")
endif()
# Builds of parts that never use netlink (the daemon alone) set
# WIFI_NEEDS_LIBNL to OFF and need no netlink library.
if(NOT DEFINED WIFI_NEEDS_LIBNL OR WIFI_NEEDS_LIBNL)
  pkg_check_modules(LIBNL QUIET IMPORTED_TARGET ${WIFI_LIBNL_MODULES})
  if(NOT LIBNL_FOUND)
    string(JOIN " " mods ${WIFI_LIBNL_MODULES})
    message(FATAL_ERROR "WIFI_LIBNL=${WIFI_LIBNL}: pkg-config finds no ${mods}; install ${wifi_libnl_hint}")
  endif()
  list(GET WIFI_LIBNL_MODULES 0 first)
  string(JOIN ", " libs ${LIBNL_LINK_LIBRARIES})
  set_property(GLOBAL APPEND PROPERTY WIFI_SUMMARY "netlink: ${WIFI_LIBNL} ${LIBNL_${first}_VERSION} (${libs})")
else()
  set_property(GLOBAL APPEND PROPERTY WIFI_SUMMARY "netlink: none (no part of this build uses it)")
endif()
