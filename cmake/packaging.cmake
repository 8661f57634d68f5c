# The Debian package, built with `make deb` (cpack -G DEB in the build folder):
# tunvale_<version>_amd64.deb with the program, tunvale-device, the example
# tunes, the device's firmware (share/tunvale/firmware) and what dist/
# installs, under /usr. Library dependencies come from
# dpkg-shlibdeps.

# A stripped install (cpack, cmake --install --strip) also drops the
# compiler's .comment notes from the programs, as dh_strip does.
set(drop_comment [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program tunvale tunvale-device)
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/${program}")
      execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment "${path}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])
string(CONFIGURE "${drop_comment}" drop_comment @ONLY)
install(CODE "${drop_comment}")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tunvale/examples
        FILES_MATCHING PATTERN "*.RTN")

set(TUNVALE_MAINTAINER "Tunvale developers <tunvale@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tunvale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TUNVALE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write short tunes and send them to a PIC tone device")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tunvale edits a tune of notes and durations in a grid, keeps it in .RTN\n"
    "files and downloads it over a serial port to a tone-playing device built\n"
    "on a PIC microcontroller. tunvale-device plays such a device on a\n"
    "pseudo-terminal, for trying it without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders 0755 as Debian wants, whatever the umask of whoever builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugin at run time, so dpkg-shlibdeps cannot see it;
# without one the window cannot open.
# PulseAudio's client is opened only when a tune plays (cli/soundout_posix.cpp),
# so dpkg-shlibdeps cannot see it: named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libpulse0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
# tunvale-device --firmware runs the device's firmware in gpsim.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gpsim")

include(CPack)
