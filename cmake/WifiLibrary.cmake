# Helpers shared by every library of the tree.

set(WIFI_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# wifi_install_host_kit(<arguments of install()>): an install rule for the
# host kit (stand-ins, their headers, the simulated router, the host tools):
# component "hostkit", part of a plain `cmake --install` only with
# WIFI_INSTALL_HOST_KIT=ON (`cmake --install <dir> --component hostkit`
# installs it either way).
function(wifi_install_host_kit)
  if(WIFI_INSTALL_HOST_KIT)
    install(${ARGN} COMPONENT hostkit)
  else()
    install(${ARGN} COMPONENT hostkit EXCLUDE_FROM_ALL)
  endif()
endfunction()

# wifi_library(<target> VERSION <x.y.z> MAP <version-script> [PC_DESCRIPTION <text>]
#              [PC_REQUIRES <pkg-config names>] [PC_REQUIRES_PRIVATE <names>]
#              [HEADERS <public headers>] [HOST_SYMBOLS <names>] [HOST_KIT])
#
# Gives a shared library its SONAME and version, its linker version script,
# an install rule and a pkg-config file, and links it without the C++
# runtime: the deliverables use only header-only C++ and libc.
#
# PC_REQUIRES are the modules a consumer needs too (the driver command
# channel, whose header and library the library's own use); PC_REQUIRES_PRIVATE
# those only the library links (libnl).
#
# HOST_SYMBOLS names functions that the loading host program provides (the
# collector's collector_insert): the library is then not linked with
# --no-undefined and does not need a library that defines them.
#
# HOST_KIT marks a stand-in for a library the router gets from elsewhere:
# installed only as part of the host kit.
function(wifi_library target)
  cmake_parse_arguments(W "HOST_KIT" "VERSION;MAP;PC_DESCRIPTION" "PC_REQUIRES;PC_REQUIRES_PRIVATE;HEADERS;HOST_SYMBOLS"
                        ${ARGN})
  string(REGEX MATCH "^[0-9]+" soversion "${W_VERSION}")
  get_filename_component(map "${W_MAP}" ABSOLUTE)
  set_target_properties(${target} PROPERTIES
    VERSION ${W_VERSION}
    SOVERSION ${soversion}
    LINKER_LANGUAGE C
    LINK_DEPENDS ${map})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}" "LINKER:--as-needed")
  if(NOT WIFI_SANITIZE AND NOT WIFI_TSAN AND NOT W_HOST_SYMBOLS)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  # Check builds (the musl suite) link every library with --no-undefined:
  # the host's symbols then come from a stub that is neither installed nor
  # shipped, and every other symbol must be found in libc, libnl or the
  # channel.
  if(W_HOST_SYMBOLS AND WIFI_HOST_SYMBOL_STUBS)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_host_stub.c)
    set(text "/* The host program's symbols, for a link check only. */\n")
    foreach(sym IN LISTS W_HOST_SYMBOLS)
      string(APPEND text "void ${sym}(void);\nvoid ${sym}(void) {}\n")
    endforeach()
    file(WRITE ${stub} "${text}")
    add_library(${target}_host_stub SHARED ${stub})
    set_target_properties(${target}_host_stub PROPERTIES C_VISIBILITY_PRESET default)
    target_link_libraries(${target} PRIVATE ${target}_host_stub)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET ${target} PROPERTY WIFI_MAP ${map})
  if(W_HOST_KIT)
    set(install_rule wifi_install_host_kit)
  else()
    set(install_rule install)
  endif()
  cmake_language(CALL ${install_rule} TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(W_HEADERS)
    cmake_language(CALL ${install_rule} FILES ${W_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
  get_target_property(outname ${target} OUTPUT_NAME)
  if(NOT outname)
    set(outname ${target})
  endif()
  set(PC_NAME ${outname})
  set(PC_VERSION ${W_VERSION})
  set(PC_DESCRIPTION "${W_PC_DESCRIPTION}")
  string(JOIN " " PC_REQUIRES ${W_PC_REQUIRES})
  string(JOIN " " PC_REQUIRES_PRIVATE ${W_PC_REQUIRES_PRIVATE})
  configure_file(${WIFI_CMAKE_DIR}/library.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${outname}.pc @ONLY)
  cmake_language(CALL ${install_rule} FILES ${CMAKE_CURRENT_BINARY_DIR}/${outname}.pc
                 DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  if(WIFI_TESTS)
    add_test(NAME ${target}.exports
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIB=$<TARGET_FILE:${target}> -DMAP=${map}
              -P ${WIFI_CMAKE_DIR}/check_exports.cmake)
    wifi_no_cxx_runtime_check(${target})
  endif()
endfunction()

# A deliverable (library or program) needs no C++ runtime at run time:
# no libstdc++ in NEEDED and no operator new/delete or C++ ABI symbols.
function(wifi_no_cxx_runtime_check target)
  if(WIFI_TESTS AND NOT WIFI_SANITIZE AND NOT WIFI_TSAN)
    add_test(NAME ${target}.no_cxx_runtime
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF} -DBIN=$<TARGET_FILE:${target}>
              -P ${WIFI_CMAKE_DIR}/check_no_cxx_runtime.cmake)
  endif()
endfunction()

# wifi_header_check(<header> [INCLUDES <dirs>]): CTest checks that the header
# compiles on its own as C99 and as C++, with the outside interfaces'
# headers (the collector's, the channel's: stand-in or vendor's) and <dirs>
# on the include path.
function(wifi_header_check header)
  if(NOT WIFI_TESTS)
    return()
  endif()
  cmake_parse_arguments(H "" "" "INCLUDES" ${ARGN})
  get_filename_component(abs "${header}" ABSOLUTE)
  get_filename_component(base "${header}" NAME)
  set(incs "-I$<JOIN:$<TARGET_PROPERTY:wifi_outside_headers,INTERFACE_INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>")
  foreach(d IN LISTS H_INCLUDES)
    get_filename_component(d "${d}" ABSOLUTE)
    list(APPEND incs -I${d})
  endforeach()
  add_test(NAME header.${base}.c99
    COMMAND ${CMAKE_C_COMPILER} -x c -std=c99 -pedantic-errors -Wall -Wextra -Werror -Wno-unused-function -fsyntax-only ${incs} ${abs}
    COMMAND_EXPAND_LISTS)
  add_test(NAME header.${base}.cxx
    COMMAND ${CMAKE_CXX_COMPILER} -x c++ -std=c++20 -Wall -Wextra -Werror -Wno-unused-function -fsyntax-only ${incs} ${abs}
    COMMAND_EXPAND_LISTS)
endfunction()
