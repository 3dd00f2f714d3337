# The router's compiler and linker flags, as its firmware is built: an
# initial cache for a Release build,
#   cmake -C cmake/target-flags.cmake -S . -B <dir> [-DCMAKE_TOOLCHAIN_FILE=...]
# (the CPU flags of the 32-bit ARM target come with its toolchain file).
# They go into the Release flags, not CMAKE_<LANG>_FLAGS, since Release's own
# -O3 would come after an -Os there and win.
set(CMAKE_BUILD_TYPE Release CACHE STRING "Debug or Release")
set(wifi_target_flags
    "-Os -pipe -fno-caller-saves -fno-plt -fstack-protector -D_FORTIFY_SOURCE=1 -Wformat -Werror=format-security -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "${wifi_target_flags}" CACHE STRING "Flags of the router's firmware build")
set(CMAKE_CXX_FLAGS_RELEASE "${wifi_target_flags}" CACHE STRING "Flags of the router's firmware build")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_RELEASE "-Wl,-z,now -Wl,-z,relro" CACHE STRING "Link flags of the router's firmware build")
endforeach()
