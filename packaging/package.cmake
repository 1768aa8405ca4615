# Install rules and upstream's Debian package. The manual page and the Debian
# changelog are compressed as Debian wants them, with gzip -9n: no name and
# no time stamp, so the package is the same from build to build.

# Modes are set, never left to the umask: folders that install makes are
# 0755 (files are 0644, programs 0755, as install sets them), so the
# package is the same under any umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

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
# zsh finds a package's completions in one folder of its fpath under the
# prefix: Debian's and Ubuntu's zsh in share/zsh/vendor-completions for
# /usr (and site-functions for /usr/local), upstream's, Fedora's and
# Arch's in site-functions. The zsh on this machine is asked which.
set(zsh_site ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
set(zsh_vendor ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
if(NOT DEFINED KEZ_ZSH_COMPLETION_DIR)
  set(zsh_dir ${zsh_site})
  find_program(ZSH zsh)
  if(ZSH)
    execute_process(COMMAND ${ZSH} -fc "print -rl -- \$fpath" OUTPUT_VARIABLE fpath
                    ERROR_QUIET)
    string(REPLACE "\n" ";" fpath "${fpath}")
    if(NOT "${CMAKE_INSTALL_PREFIX}/${zsh_site}" IN_LIST fpath AND
       "${CMAKE_INSTALL_PREFIX}/${zsh_vendor}" IN_LIST fpath)
      set(zsh_dir ${zsh_vendor})
    endif()
  endif()
  set(KEZ_ZSH_COMPLETION_DIR ${zsh_dir} CACHE STRING
      "Where the zsh completion goes: under the prefix, unless absolute")
  message(STATUS "zsh completion: ${KEZ_ZSH_COMPLETION_DIR}")
endif()
install(FILES completion/_kez DESTINATION ${KEZ_ZSH_COMPLETION_DIR} COMPONENT zsh)
# Debian's own files go into the package cpack builds, never into a plain
# install: a distribution writes its own.
install(FILES packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kez COMPONENT debian EXCLUDE_FROM_ALL)
# The package is for Debian's zsh, whatever zsh this machine has.
install(FILES completion/_kez DESTINATION ${zsh_vendor} COMPONENT debian EXCLUDE_FROM_ALL)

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
# One package of the program and Debian's files (among them the zsh
# completion in Debian's folder, not the plain install's), versioned as
# upstream's own build, below any revision a distribution gives its
# package of the same release.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_RELEASE 0upstream1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/deb_modes.cmake)
include(CPack)
