# Install rules and upstream's Debian package. The manual page and the Debian
# changelog are compressed as Debian wants them, with gzip -9n: no name and
# no time stamp, so the package is the same from build to build.

function(kez_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(man_page ${CMAKE_CURRENT_BINARY_DIR}/kez.1.gz)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
kez_gzip(${CMAKE_CURRENT_SOURCE_DIR}/doc/kez.1 ${man_page})
kez_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${changelog})
add_custom_target(compressed_docs ALL DEPENDS ${man_page} ${changelog})

install(TARGETS kez RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/kez.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kez)
install(FILES completion/_kez DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
# Debian's own files go into the package cpack builds, never into a plain
# install: a distribution writes its own.
install(FILES packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kez COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME kez)
set(CPACK_PACKAGE_VENDOR "The kez authors")
set(CPACK_PACKAGE_CONTACT "kez maintainers <maintainers@kez.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print arguments, tag options and a directory listing as typed text")
set(CPACK_PACKAGE_DESCRIPTION
    "kez takes a subcommand word and its arguments and writes text on standard\n"
    "output. sort prints its arguments as a typed literal, tag parses a tag\n"
    "query, a date range and an invert switch into an options record and prints\n"
    "both, next prints its arguments as a plain list, and last runs ls in the\n"
    "current directory and prints the listing under a header line. Strings in\n"
    "the literal form are quoted and escaped, so that every byte is visible.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# One package of both components, versioned as upstream's own build, below
# any revision a distribution gives its package of the same release.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_RELEASE 0upstream1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
