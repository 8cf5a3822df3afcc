# Read by cpack once for each kind of package: the .deb holds the system layout under /usr, the
# archive its own flat layout.
if(CPACK_GENERATOR STREQUAL "TGZ")
    list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${build_dir};Vorl;archive;/")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_ARCHIVE_FILE_NAME}")
else()
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()

# dpkg-shlibdeps looks the linked libraries up among the installed packages of the package's own
# architecture, which for a cross-built tree is not the machine's.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()
