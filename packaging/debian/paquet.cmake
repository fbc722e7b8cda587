# The Debian package, made by cpack in the build directory (tarmilo_VERSION_ARCH.deb): what
# cmake --install puts under /usr, its manual page gzipped, and under /usr/share/doc/tarmilo the
# copyright file and the changelog that Debian asks of every package (avant_paquet.cmake). Its
# dependencies are those dpkg-shlibdeps finds for the binary's libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarmilo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Seed 4a2b04a4 maintainers <maintainers@users.noreply.c-seed-4a2b04a4.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "watch an application's web views through the accessibility interface
tarmilo follows one running application through AT-SPI 2, finds its
embedded web views and writes one JSON object per line on standard output
each time their list, an address or a title changes. A consumer program
starts it, keeps its standard input open and reads its lines; it can also
follow one panel of the application and list the windows on screen.
.
The package holds the program, its manual page, the JSON Schema of its
lines (/usr/share/tarmilo) and the page of its line protocol.")
# The binary is stripped into the package, as Debian ships its binaries.
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/avant_paquet.cmake)
# Read by avant_paquet.cmake, which runs inside cpack.
set(CPACK_TARMILO_DEBIAN ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_TARMILO_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TARMILO_DOCDIR ${CMAKE_INSTALL_DOCDIR})
include(CPack)
