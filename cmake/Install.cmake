# Install rules and the Debian package.
#
# The programs go into a folder of their own with links on the PATH: their
# program directory (the folder of the real program file, links resolved) is
# where ZIP packs from, where UNZIP writes, and where QV.INI and QVERR32.DLL
# are looked for, so it must be theirs alone and not the shared bin folder.
include(GNUInstallDirs)

set(QVZIP_INSTALL_PROGRAM_DIR "lib/qvzip" CACHE STRING
    "Folder below the prefix that holds qvzip and qvzipx (their program directory)")

install(TARGETS qvzip qvzipx RUNTIME DESTINATION ${QVZIP_INSTALL_PROGRAM_DIR})

# Relative links, so that the tree works under any prefix and inside the
# package's staging folder alike.
file(RELATIVE_PATH qvzip_link_target
     /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${QVZIP_INSTALL_PROGRAM_DIR})
set(qvzip_link_dir ${PROJECT_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${qvzip_link_dir})
foreach(prog qvzip qvzipx)
  file(CREATE_LINK ${qvzip_link_target}/${prog} ${qvzip_link_dir}/${prog} SYMBOLIC)
  install(FILES ${qvzip_link_dir}/${prog} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/qvzip-open DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, compressed as Debian wants them when gzip is at hand.
find_program(QVZIP_GZIP gzip)
set(qvzip_pages)
foreach(page qvzip.1 qvzipx.1)
  set(source ${PROJECT_SOURCE_DIR}/docs/${page})
  if(QVZIP_GZIP)
    set(packed ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${QVZIP_GZIP} ${source} ${packed}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND qvzip_pages ${packed})
  else()
    list(APPEND qvzip_pages ${source})
  endif()
endforeach()
add_custom_target(qvzip_man ALL DEPENDS ${qvzip_pages})
install(FILES ${qvzip_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The desktop association: the MIME type of pack files and the entry that
# unpacks one opened from a file manager.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qvzip.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qvzip.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package. Its version is the one the programs report in their banner.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvzip)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "QVZIP maintainers <qvzip@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-driven file packer with its own pack-file format")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "QVZIP packs files into pack files of its own format, split into volumes\n\
by size or over diskettes, compressed with deflate or LZW, and lists and\n\
unpacks them again; UNPACK also extracts PKZIP archives. The package holds\n\
qvzip, the full program, qvzipx, the extract-only one, their manual pages,\n\
and the desktop association that unpacks a .qvz file opened from a file\n\
manager.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, desktop-file-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
find_program(QVZIP_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QVZIP_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, zlib1g, libdeflate0, libssl3, libbz2-1.0, liblzma5, libzstd1")
  if(QVZIP_INFLATE STREQUAL "isal")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libisal2")
  endif()
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
