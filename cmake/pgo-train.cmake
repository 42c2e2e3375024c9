# The training step of the PGO build (see pgo.cmake), as a script:
#   cmake -DSOURCE=<source dir> -DWORK=<build>/pgo -DBUILD_TYPE=... -DCXX=... -DPYTHON=...
#         -DMEGABYTES=... -DSEED=... -DSETTINGS=<the product's -D settings, joined by |>
#         -P pgo-train.cmake
# Builds the instrumented relsql in WORK/train, generates the training script, removes any
# earlier profile and runs the binary on the script, which writes the profile into WORK/profile
# when it exits. The output of each step is in WORK/train.log.

set(train ${WORK}/train)
string(REPLACE "|" ";" settings "${SETTINGS}")
set(profile ${WORK}/profile)
set(log ${WORK}/train.log)
file(WRITE ${log} "")

function(step what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  file(APPEND ${log} "== ${what}\n${out}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "PGO: ${what} failed (${status}); see ${log}")
  endif()
endfunction()

step("configuring the training build"
     ${CMAKE_COMMAND} -S ${SOURCE} -B ${train} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
     -DCMAKE_CXX_COMPILER=${CXX} -DRELSQL_TESTS=OFF -DRELSQL_PGO=OFF
     -DRELSQL_PGO_GENERATE=${profile} ${settings})
step("the training build" ${CMAKE_COMMAND} --build ${train} --target relsql)

set(script ${WORK}/train.ra)
execute_process(COMMAND ${PYTHON} ${SOURCE}/bench/gen.py mixed ${MEGABYTES} ${SEED}
                OUTPUT_FILE ${script} ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "PGO: generating the training script failed (${status})")
endif()

file(REMOVE_RECURSE ${profile})
file(MAKE_DIRECTORY ${profile})
execute_process(COMMAND ${train}/relsql INPUT_FILE ${script} OUTPUT_FILE ${WORK}/train.sql
                RESULT_VARIABLE status)
# The script holds syntax errors on purpose, so relsql ends with status 1.
if(NOT (status EQUAL 0 OR status EQUAL 1))
  message(FATAL_ERROR "PGO: the training run failed (${status})")
endif()
file(GLOB profiles ${profile}/*.gcda)
if(NOT profiles)
  message(FATAL_ERROR "PGO: the training run wrote no profile into ${profile}")
endif()
