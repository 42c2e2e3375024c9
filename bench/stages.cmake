# Benchmark-only builds of the first stages of a run, so that bench/run.sh can split the time
# of a whole run between them. Neither is part of relsql or of what the product builds install.
#   relsql_stage_scan    the scanner alone
#   relsql_stage_parse   the scanner and the generated parser, without values or actions: the
#                        same generated parser compiled against bench/stages/parser/parser.h
add_executable(relsql_stage_scan bench/stages/scan.cpp)
target_link_libraries(relsql_stage_scan PRIVATE relsql_scanner relsql_os)

add_executable(relsql_stage_parse bench/stages/parse.cpp ${BISON_grammar_OUTPUTS})
target_include_directories(relsql_stage_parse BEFORE PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/bench/stages)
# The actions are named in the generated parser but never called.
target_link_libraries(relsql_stage_parse PRIVATE relsql_scanner relsql_os relsql_translate)
