# The VS Code extension's package, relsql.vsix in the build folder, made where its tools are
# there: Node.js and the extension's npm packages (scripts/setup.sh vscode installs them). Its
# grammar's operators come from the table of operators: vsce runs grammar.py first (package.json's
# vscode:prepublish), which writes syntaxes/relalg.tmLanguage.json from its template.
set(relsql_vscode ${CMAKE_CURRENT_SOURCE_DIR}/editors/vscode)
find_program(RELSQL_NODE node)
if(RELSQL_NODE AND EXISTS ${relsql_vscode}/node_modules/.bin/vsce AND NOT EMSCRIPTEN)
  file(GLOB relsql_vscode_files ${relsql_vscode}/*.json ${relsql_vscode}/*.js
       ${relsql_vscode}/*.md ${relsql_vscode}/*.py ${relsql_vscode}/syntaxes/*.in.json)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/relsql.vsix
    COMMAND ${relsql_vscode}/node_modules/.bin/vsce package --allow-missing-repository
            --skip-license --out ${CMAKE_BINARY_DIR}/relsql.vsix
    WORKING_DIRECTORY ${relsql_vscode}
    DEPENDS ${relsql_vscode_files} ${CMAKE_CURRENT_SOURCE_DIR}/parser/operators.def VERBATIM)
  add_custom_target(relsql_vsix ALL DEPENDS ${CMAKE_BINARY_DIR}/relsql.vsix)
  message(STATUS "relsql: the VS Code extension is packaged as relsql.vsix")
else()
  message(STATUS "relsql: the VS Code extension is not packaged: it needs Node.js and its npm "
                 "packages (scripts/setup.sh vscode)")
endif()
