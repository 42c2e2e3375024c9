# Installing relsql and packaging it for Debian.
#
#   cmake --install BUILD [--prefix DIR]    bin/relsql, share/man/man1/relsql.1 and
#                                           share/doc/relsql/ (the README, the guide
#                                           doc/*.md, examples/)
#   cd BUILD && cpack -G DEB                relsql_<version>_<arch>.deb with the same files
#                                           under /usr, its Depends computed by dpkg-shlibdeps
#                                           (with the libraries relsql loads when a run needs
#                                           them: cmake/loaded_libraries.cmake)
include(GNUInstallDirs)

install(TARGETS relsql RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/relsql.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guide's pages, beside the README as its links expect them.
file(GLOB RELSQL_GUIDE_PAGES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/*.md)
install(FILES ${RELSQL_GUIDE_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/examples/edgecases.sql
              ${CMAKE_CURRENT_SOURCE_DIR}/examples/exercise.ra
              ${CMAKE_CURRENT_SOURCE_DIR}/examples/suppliers.ra
              ${CMAKE_CURRENT_SOURCE_DIR}/examples/suppliers.schema
              ${CMAKE_CURRENT_SOURCE_DIR}/examples/suppliers.sql
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME relsql)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "translator from relational algebra to SQL")
set(CPACK_PACKAGE_DESCRIPTION
    "relsql reads statements of a small relational-algebra language (restriction,\n"
    "projection, join, union, intersection, difference, product and division) and\n"
    "writes one SQL query for each, as one SQL script, with syntax errors and the\n"
    "comments of the input as SQL comments.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(RELSQL_PACKAGE_CONTACT "relsql developers <relsql@localhost>" CACHE STRING
    "Maintainer of the Debian package: a name and an address")
set(CPACK_PACKAGE_CONTACT ${RELSQL_PACKAGE_CONTACT})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS postgresql)  # the server that --sample starts
# Debian keeps manual pages compressed; the staged copy is compressed before it is packaged.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man_pages.cmake)
include(CPack)
