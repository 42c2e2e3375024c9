# Profile-guided optimisation (gcc), for the Release build: -DRELSQL_PGO=ON.
#
# `cmake --build` then takes three steps before compiling the product:
#   1. a training build of relsql, compiled with -fprofile-generate, in <build>/pgo/train (a
#      nested build of this same project);
#   2. a run of it on a script made by bench/gen.py (python3) with a seed of its own, other than
#      the benchmark's, which writes the profile into <build>/pgo/profile;
#   3. the product's targets compiled with -fprofile-use of that profile.
# The profile is made again whenever a source of the translator changes. Without the option
# the build is the plain one step.
#
# Everything is here: CMakeLists.txt includes this file and calls relsql_pgo_use() on the
# product's targets once they are defined.

option(RELSQL_PGO "Optimise the Release build with a profile of a training run (gcc, python3)" OFF)
# Set only for the nested training build: where its instrumented code writes the profile.
set(RELSQL_PGO_GENERATE "" CACHE PATH "Internal: the profile directory of the PGO training build")
mark_as_advanced(RELSQL_PGO_GENERATE)

# The training script: "mixed" statements of every construct, about 4 MB, with a seed that the
# benchmark does not use.
set(RELSQL_PGO_TRAINING_MB 4)
set(RELSQL_PGO_TRAINING_SEED 3)

# The object files of both builds are named relative to their build directory, so that the
# profile of one build's objects is found by the other's.
if(RELSQL_PGO_GENERATE)
  add_compile_options(-fprofile-generate=${RELSQL_PGO_GENERATE} -fprofile-update=single
                      -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  add_link_options(-fprofile-generate=${RELSQL_PGO_GENERATE})
endif()

function(relsql_pgo_use)
  if(NOT RELSQL_PGO)
    return()
  endif()
  if(EMSCRIPTEN)
    message(STATUS "relsql: RELSQL_PGO left out for the WebAssembly module")
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "RELSQL_PGO needs gcc, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    message(WARNING "RELSQL_PGO is meant for the Release build, not ${CMAKE_BUILD_TYPE}")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  set(pgo ${CMAKE_BINARY_DIR}/pgo)
  set(profile ${pgo}/profile)
  set(stamp ${pgo}/profile.stamp)
  # The training build compiles the same code: the settings that choose which parts are built
  # and how they are compiled are its too (a part built in one build only would leave the
  # profile of the functions that call it not matching them). Libraries are taken as this build
  # found them: ON for those it uses, OFF for those it left out, whatever AUTO would find when
  # the training build is configured. The targets the product does not link (the tests, the
  # playground's, the benchmark's) are not built there. The file changes with the settings,
  # and the profile is made again.
  set(run OFF)
  set(line_editing OFF)
  if(RELSQL_HAVE_RUN)
    set(run ON)
  endif()
  if(RELSQL_HAVE_LIBEDIT)
    set(line_editing ON)
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(training_settings "-DRELSQL_RUN=${run}|-DRELSQL_LINE_EDITING=${line_editing}"
      "-DRELSQL_SANITIZE=${RELSQL_SANITIZE}|-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
      "-DCMAKE_CXX_FLAGS_${config}=${CMAKE_CXX_FLAGS_${config}}"
      "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}")
  list(JOIN training_settings "|" training_settings)
  set(settings ${pgo}/settings.txt)
  file(CONFIGURE OUTPUT ${settings} CONTENT "${training_settings}\n" @ONLY)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/io/* ${PROJECT_SOURCE_DIR}/scanner/* ${PROJECT_SOURCE_DIR}/record/*
       ${PROJECT_SOURCE_DIR}/translate/* ${PROJECT_SOURCE_DIR}/parser/* ${PROJECT_SOURCE_DIR}/schema/*
       ${PROJECT_SOURCE_DIR}/core/* ${PROJECT_SOURCE_DIR}/cli/* ${PROJECT_SOURCE_DIR}/os/*
       ${PROJECT_SOURCE_DIR}/show/* ${PROJECT_SOURCE_DIR}/run/* ${PROJECT_SOURCE_DIR}/app/*)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DWORK=${pgo}
            -DBUILD_TYPE=${CMAKE_BUILD_TYPE} -DCXX=${CMAKE_CXX_COMPILER}
            -DPYTHON=${Python3_EXECUTABLE} -DMEGABYTES=${RELSQL_PGO_TRAINING_MB}
            -DSEED=${RELSQL_PGO_TRAINING_SEED} "-DSETTINGS=${training_settings}"
            -P ${PROJECT_SOURCE_DIR}/cmake/pgo-train.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/bench/gen.py ${PROJECT_SOURCE_DIR}/cmake/pgo-train.cmake
            ${PROJECT_SOURCE_DIR}/CMakeLists.txt ${PROJECT_SOURCE_DIR}/cmake/pgo.cmake ${settings}
    COMMENT "PGO: training build and run of relsql"
    VERBATIM)
  add_custom_target(relsql_pgo_profile DEPENDS ${stamp})

  set(use -fprofile-use=${profile} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
      -fprofile-correction -Wno-missing-profile)
  foreach(target IN LISTS ARGN)
    add_dependencies(${target} relsql_pgo_profile)
    target_compile_options(${target} PRIVATE ${use})
    # A new profile compiles the target again.
    get_target_property(target_sources ${target} SOURCES)
    set_property(SOURCE ${target_sources} TARGET_DIRECTORY ${target} APPEND PROPERTY
                 OBJECT_DEPENDS ${stamp})
  endforeach()
  # The generated parsers' #line directives name them by their paths in each build directory
  # (the grammar with spans, also its .y), so the source locations of their parse functions
  # differ between the two builds although their code is the same. gcc uses the profile all
  # the same, but would stop at its warning about the locations; the profile is still dropped
  # should the code itself differ.
  set_property(SOURCE ${BISON_grammar_OUTPUT_SOURCE} ${BISON_tree_grammar_OUTPUT_SOURCE} APPEND
               PROPERTY COMPILE_OPTIONS -Wno-coverage-mismatch)
endfunction()
