# Helpers shared by every library of the tree.

set(WIFI_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# wifi_library(<target> VERSION <x.y.z> MAP <version-script> [PC_DESCRIPTION <text>]
#              [PC_REQUIRES <pkg-config names>] [HEADERS <public headers>]
#              [HOST_SYMBOLS <names>])
#
# Gives a shared library its SONAME and version, its linker version script,
# an install rule and a pkg-config file, and links it without the C++
# runtime: the deliverables use only header-only C++ and libc.
#
# HOST_SYMBOLS names functions that the loading host program provides (the
# collector's collector_insert): the library is then not linked with
# --no-undefined and does not need a library that defines them.
function(wifi_library target)
  cmake_parse_arguments(W "" "VERSION;MAP;PC_DESCRIPTION" "PC_REQUIRES;HEADERS;HOST_SYMBOLS" ${ARGN})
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
  set_property(TARGET ${target} PROPERTY WIFI_MAP ${map})
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(W_HEADERS)
    install(FILES ${W_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
  get_target_property(outname ${target} OUTPUT_NAME)
  if(NOT outname)
    set(outname ${target})
  endif()
  set(PC_NAME ${outname})
  set(PC_VERSION ${W_VERSION})
  set(PC_DESCRIPTION "${W_PC_DESCRIPTION}")
  string(JOIN " " PC_REQUIRES ${W_PC_REQUIRES})
  configure_file(${WIFI_CMAKE_DIR}/library.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${outname}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${outname}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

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
# compiles on its own as C99 and as C++.
function(wifi_header_check header)
  if(NOT WIFI_TESTS)
    return()
  endif()
  cmake_parse_arguments(H "" "" "INCLUDES" ${ARGN})
  get_filename_component(abs "${header}" ABSOLUTE)
  get_filename_component(base "${header}" NAME)
  set(incs -I${CMAKE_SOURCE_DIR}/include)
  foreach(d IN LISTS H_INCLUDES)
    get_filename_component(d "${d}" ABSOLUTE)
    list(APPEND incs -I${d})
  endforeach()
  add_test(NAME header.${base}.c99
    COMMAND ${CMAKE_C_COMPILER} -x c -std=c99 -pedantic-errors -Wall -Wextra -Werror -Wno-unused-function -fsyntax-only ${incs} ${abs})
  add_test(NAME header.${base}.cxx
    COMMAND ${CMAKE_CXX_COMPILER} -x c++ -std=c++20 -Wall -Wextra -Werror -Wno-unused-function -fsyntax-only ${incs} ${abs})
endfunction()
