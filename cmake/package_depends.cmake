# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE, see loaded_libraries.cmake):
# the Debian package's Depends, computed by dpkg-shlibdeps for the programs in
# RELSQL_DEPENDS_PROGRAMS (relsql and the program linked with the libraries it loads at run
# time), in the directory RELSQL_DEPENDS_WORK.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(RELSQL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT RELSQL_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "relsql: the Debian package's Depends needs dpkg-shlibdeps "
                      "(Debian package dpkg-dev)")
endif()
file(REMOVE_RECURSE ${RELSQL_DEPENDS_WORK})
file(MAKE_DIRECTORY ${RELSQL_DEPENDS_WORK}/debian)
file(TOUCH ${RELSQL_DEPENDS_WORK}/debian/control)
set(relsql_depends_args "")
foreach(program IN LISTS RELSQL_DEPENDS_PROGRAMS)
  list(APPEND relsql_depends_args -e ${program})
endforeach()
execute_process(COMMAND ${RELSQL_DPKG_SHLIBDEPS} -O ${relsql_depends_args}
                WORKING_DIRECTORY ${RELSQL_DEPENDS_WORK}
                OUTPUT_VARIABLE relsql_depends ERROR_VARIABLE relsql_depends_error
                RESULT_VARIABLE relsql_depends_status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT relsql_depends_status EQUAL 0 OR NOT relsql_depends MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "relsql: dpkg-shlibdeps failed: ${relsql_depends_error}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
file(REMOVE_RECURSE ${RELSQL_DEPENDS_WORK})
