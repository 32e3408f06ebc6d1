# SPDX-License-Identifier: GPL-3.0-or-later
# Debian packages from CPack: "lirandol" (the desktop program) and "lirandol-cli" (the command
# line tool), each holding its install component. Build them, with Debian's build flags, and check
# them with lintian: bash scripts/build-packages.sh
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lirandol)
set(CPACK_PACKAGE_VENDOR "Lirandol")
set(CPACK_PACKAGE_CONTACT "Lirandol maintainers <maintainers@users.noreply.c-seed-62440316.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# No summary shared by both packages: each one's summary is the first line of its description.
# CPack puts a summary of its own above a component's description unless the summary is its
# default, so the default it is.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lirandol lirandol-cli)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Library dependencies are read from the binaries (dpkg-shlibdeps): libqt6widgets6, libqt6gui6,
# libqt6core6, libstdc++6, libc6 and so on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Directories as Debian has them (0755) whatever the builder's umask, so that the packages are the
# same bytes wherever they are built; files get their modes from install() itself.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Each package's copyright and changelog, where Debian keeps them (the changelog gzipped).
include(GNUInstallDirs)
find_program(GZIP_EXECUTABLE gzip)
if(GZIP_EXECUTABLE)
    set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
    execute_process(COMMAND ${GZIP_EXECUTABLE} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog
        OUTPUT_FILE ${changelog} COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/packaging/changelog)
    foreach(component lirandol lirandol-cli)
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component} COMPONENT ${component})
    endforeach()
endif()

set(CPACK_DEBIAN_LIRANDOL_PACKAGE_NAME lirandol)
# Qt loads its platform plugin at run time; on Debian the X11 one (xcb) comes with libqt6gui6,
# which the libraries already bring in, and the Wayland one is optional.
set(CPACK_DEBIAN_LIRANDOL_PACKAGE_SUGGESTS "qt6-wayland")
# Wine's Tahoma has the metrics the windows are laid out for.
set(CPACK_DEBIAN_LIRANDOL_PACKAGE_RECOMMENDS "fonts-wine")
# The summary line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; these are the text under it.
set(CPACK_COMPONENT_LIRANDOL_DESCRIPTION
    "EU2 coin acceptor programmer - desktop program
The desktop program (Qt 6, Russian texts): «Найти порт» finds the acceptor
on the serial ports, «Прошить» writes the image of Russian 1, 2, 5 and 10
rouble coins in two trained banks.")

set(CPACK_DEBIAN_LIRANDOL-CLI_PACKAGE_NAME lirandol-cli)
# Its udev rule takes effect on install, and is gone from udev's mind on removal.
set(CPACK_DEBIAN_LIRANDOL-CLI_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/lirandol-cli/postinst
    ${PROJECT_SOURCE_DIR}/packaging/lirandol-cli/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_LIRANDOL-CLI_DESCRIPTION
    "EU2 coin acceptor programmer - command-line tool
The command-line tool: lists the serial ports with their adapters, finds
the acceptor, writes the image, and runs a virtual acceptor for trying it
all without the device.")

include(CPack)
