# The Debian package: `cpack -G DEB` (or the `package` target) builds
# mcuclean_VERSION_ARCH.deb from the install rules; `lint_package` runs
# lintian on it. Data files live in packaging/.

set(MCUCLEAN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(MCUCLEAN_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
# The day the version in project() was released; changed together with it.
set(MCUCLEAN_RELEASE_DATE 2026-12-16)
set(MCUCLEAN_PACKAGE_MAINTAINER "mcuclean developers <mcuclean@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")
set(MCUCLEAN_METAINFO io.github.mcuclean.mcuclean.metainfo.xml)
set(MCUCLEAN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/mcuclean)

execute_process(COMMAND date -u -R -d "${MCUCLEAN_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE MCUCLEAN_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${MCUCLEAN_PACKAGING_DIR}/changelog ${MCUCLEAN_PACKAGING_OUT}/changelog @ONLY)
configure_file(${MCUCLEAN_PACKAGING_DIR}/${MCUCLEAN_METAINFO}.in
               ${MCUCLEAN_PACKAGING_OUT}/${MCUCLEAN_METAINFO} @ONLY)
configure_file(${MCUCLEAN_PACKAGING_DIR}/mcuclean.1 ${MCUCLEAN_PACKAGING_OUT}/mcuclean.1 @ONLY)

# Debian wants manual pages and changelogs compressed, without a time stamp.
function(mcuclean_gzip_target name input output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${input} > ${output}
    DEPENDS ${input} VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
endfunction()

mcuclean_gzip_target(mcuclean_changelog_gz ${MCUCLEAN_PACKAGING_OUT}/changelog
                     ${MCUCLEAN_PACKAGING_OUT}/changelog.gz)
install(FILES ${MCUCLEAN_PACKAGING_DIR}/copyright ${MCUCLEAN_PACKAGING_OUT}/changelog.gz
        DESTINATION ${MCUCLEAN_DOC_DIR})

# The manual page of mcuclean-cli, written by hand.
configure_file(${MCUCLEAN_PACKAGING_DIR}/mcuclean-cli.1 ${MCUCLEAN_PACKAGING_OUT}/mcuclean-cli.1 @ONLY)
mcuclean_gzip_target(mcuclean_cli_man ${MCUCLEAN_PACKAGING_OUT}/mcuclean-cli.1
                     ${MCUCLEAN_PACKAGING_OUT}/mcuclean-cli.1.gz)
install(FILES ${MCUCLEAN_PACKAGING_OUT}/mcuclean-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(MCUCLEAN_BUILD_APP)
  mcuclean_gzip_target(mcuclean_man ${MCUCLEAN_PACKAGING_OUT}/mcuclean.1
                       ${MCUCLEAN_PACKAGING_OUT}/mcuclean.1.gz)
  install(FILES ${MCUCLEAN_PACKAGING_OUT}/mcuclean.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${MCUCLEAN_PACKAGING_OUT}/${MCUCLEAN_METAINFO}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

if(MCUCLEAN_BUILD_TESTS AND MCUCLEAN_BUILD_APP)
  add_test(NAME packaging_desktop_entry
    COMMAND ${MCUCLEAN_PACKAGING_DIR}/validate_clean.sh
            desktop-file-validate ${PROJECT_SOURCE_DIR}/app/mcuclean.desktop
            ${PROJECT_SOURCE_DIR}/app/mcuclean-project.desktop)
  add_test(NAME packaging_metainfo
    COMMAND ${MCUCLEAN_PACKAGING_DIR}/validate_clean.sh
            appstreamcli validate --no-net ${MCUCLEAN_PACKAGING_OUT}/${MCUCLEAN_METAINFO})
  add_test(NAME packaging_manual_pages
    COMMAND ${MCUCLEAN_PACKAGING_DIR}/check_manual_pages.sh
            ${MCUCLEAN_PACKAGING_OUT}/mcuclean.1 ${MCUCLEAN_PACKAGING_OUT}/mcuclean-cli.1)
  set_tests_properties(packaging_desktop_entry packaging_metainfo packaging_manual_pages PROPERTIES
    SKIP_RETURN_CODE 77 LABELS packaging TIMEOUT 60)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mcuclean)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MCUCLEAN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from dpkg-shlibdeps; what the window loads at run time
# (a font with Chinese glyphs, Qt's Chinese texts) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
# The Wayland platform plugin, so that the window runs natively on a Wayland
# desktop instead of through Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "remove the comments from microcontroller sources
mcuclean removes the comments from the source files of microcontroller
programs: A51 assembler (;), Delphi (//) and C/C++ (// and /* */). The
target gets exactly one line for every source line, with the comment cut
off, and every line ends in CR LF.
.
The package holds the window program mcuclean, whose project window
(mcuclean --project) cleans a whole source tree, and the command-line
program mcuclean-cli, which needs no display.")
include(CPack)

execute_process(COMMAND dpkg --print-architecture
                OUTPUT_VARIABLE MCUCLEAN_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
add_custom_target(lint_package
  COMMAND lintian --fail-on error --display-info
          ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${MCUCLEAN_DEB_ARCH}.deb
  VERBATIM)
