# The libraries that relsql loads when a run needs them, with dlopen: libpq for the runs on a
# database (db/libpq.cpp), zlib for an exercise link's data (run/link_data.cpp), libedit and
# libtinfo for line editing at a terminal (cli/libedit.cpp). relsql is compiled with their headers but not linked with them, so that
# a run that only translates maps none of them; it loads them by the sonames of the libraries
# that pkg-config found.
#
# The Debian package still depends on them: its Depends is what dpkg-shlibdeps computes for
# relsql together with relsql_loaded_libraries, a program that is linked with them and names
# every function relsql takes from them (cmake/loaded_libraries.cpp, built, never installed),
# which cpack asks for through cmake/package_depends.cmake.

# relsql_loaded_library(TARGET PREFIX MACRO): TARGET is compiled with the headers of the library
# that pkg_check_modules(PREFIX ...) found, and with MACRO defined as its soname, in quotes.
function(relsql_loaded_library target prefix macro)
  target_include_directories(${target} PRIVATE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${${prefix}_CFLAGS_OTHER})
  set(soname "")
  foreach(file IN LISTS ${prefix}_LINK_LIBRARIES)
    if(NOT soname AND CMAKE_OBJDUMP AND file MATCHES "\\.so(\\.|$)")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump ERROR_QUIET
                      RESULT_VARIABLE status)
      if(status EQUAL 0 AND dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
        set(soname ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  if(NOT soname)
    message(FATAL_ERROR "relsql: cannot tell the soname of ${${prefix}_LINK_LIBRARIES} "
                        "(objdump -p, Debian package binutils)")
  endif()
  target_compile_definitions(${target} PRIVATE ${macro}="${soname}")
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  message(STATUS "relsql: ${soname} is loaded when a run needs it")
endfunction()

# The program for the package's dependencies, with the libraries that were found, and the file
# that cpack reads to compute them.
function(relsql_loaded_libraries_program)
  if(NOT (RELSQL_HAVE_RUN OR RELSQL_HAVE_LIBEDIT))
    return()
  endif()
  add_executable(relsql_loaded_libraries cmake/loaded_libraries.cpp)
  target_include_directories(relsql_loaded_libraries PRIVATE ${PROJECT_SOURCE_DIR})
  if(RELSQL_HAVE_RUN)
    target_link_libraries(relsql_loaded_libraries PRIVATE PkgConfig::LIBPQ PkgConfig::ZLIB_PC)
    target_compile_definitions(relsql_loaded_libraries PRIVATE RELSQL_HAVE_RUN=1)
  endif()
  if(RELSQL_HAVE_LIBEDIT)
    target_link_libraries(relsql_loaded_libraries PRIVATE PkgConfig::LIBEDIT)
    target_compile_definitions(relsql_loaded_libraries PRIVATE RELSQL_HAVE_LIBEDIT=1)
    if(TINFO_FOUND)
      target_link_libraries(relsql_loaded_libraries PRIVATE PkgConfig::TINFO)
      target_compile_definitions(relsql_loaded_libraries PRIVATE RELSQL_HAVE_TINFO=1)
    endif()
  endif()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackDepends.cmake CONTENT
"set(RELSQL_DEPENDS_PROGRAMS \"$<TARGET_FILE:relsql>\" \"$<TARGET_FILE:relsql_loaded_libraries>\")
set(RELSQL_DEPENDS_WORK \"${PROJECT_BINARY_DIR}/package-depends\")
include(\"${PROJECT_SOURCE_DIR}/cmake/package_depends.cmake\")
")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackDepends.cmake PARENT_SCOPE)
endfunction()
