# Installation and the Debian package: the program in bin/, its manual
# page (compressed, as Debian keeps them) in share/man/man1/.
include(GNUInstallDirs)
install(TARGETS scanfit scanfit-info scanfit-calibrate scanfit-hook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The pages carry the project's version, filled in here.
function(scanfit_install_man page)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.in ${source} @ONLY)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9nc ${source} > ${compressed}
    DEPENDS ${source} VERBATIM)
  add_custom_target(man_${page} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
scanfit_install_man(scanfit.1)
scanfit_install_man(scanfit-info.1)
scanfit_install_man(scanfit-calibrate.1)
scanfit_install_man(scanfit-hook.1)

install(FILES packaging/copyright README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES completion/scanfit-info
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
# The launcher hook scripts, which run scanfit-hook, and the systems' own
# modes it reads, where a launcher's own hooks can call them; the example
# table in the documentation; the settings file, a conffile, every line
# commented out.
install(PROGRAMS examples/runcommand-onstart.sh examples/runcommand-onend.sh
  DESTINATION ${CMAKE_INSTALL_DATADIR}/scanfit)
install(FILES examples/systems.tsv DESTINATION ${CMAKE_INSTALL_DATADIR}/scanfit)
install(FILES examples/games.tsv DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/scanfit.conf DESTINATION /etc/scanfit)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/packaging/conffiles)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scanfit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "scanfit developers <scanfit@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CRT video timings for the Raspberry Pi")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Computes a custom video timing for one game's resolution and frame rate\n\
and saves it as a firmware command line, a front-end configuration fragment\n\
and a switch script, or applies it at once.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# Both Pi programs are static and need nothing: Debian's armhf libraries
# would not run on an ARMv6 Pi, and a dynamic arm64 program would need a
# newer C library than the releases that still have the legacy display
# stack; they carry expat inside. The PC programs need the C library's 2.34
# symbols and, for scanfit-info, Debian's expat.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE MATCHES "^(armhf|arm64)$")
  install(FILES packaging/lintian-overrides-static
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME scanfit)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libexpat1 (>= 2.5.0), libpng16-16 (>= 1.6.39), libdrm2 (>= 2.4.114)")
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
