# The Debian package (cpack -G DEB): beside the two programs, their desktop entries, the window
# icon in the hicolor theme, a man page for each program and the copyright file. Included by
# cmake/Packaging.cmake on Linux.
set(package_sources ${PROJECT_SOURCE_DIR}/packaging/linux)
set(package_build ${PROJECT_BINARY_DIR}/packaging)
set(package_files)

# Relocations bound at start-up, so that the whole global offset table is read-only.
foreach(program labelimport labelimport-settings)
    target_link_options(${program} PRIVATE LINKER:-z,relro,-z,now)
endforeach()

install(FILES ${package_sources}/labelimport.desktop ${package_sources}/labelimport-settings.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The window icon: the SVG as it is, and the raster sizes that menus and panels without an
# SVG loader need, rendered at build time by the same renderer that draws it in the window.
set(icon_svg ${PROJECT_SOURCE_DIR}/station/icons/folder-cross.svg)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${icon_svg} DESTINATION ${hicolor}/scalable/apps RENAME labelimport.svg)
# Only this build-time tool needs Qt Svg; the programs show PNG renderings of their icons.
find_package(Qt6 REQUIRED COMPONENTS Svg)
add_executable(labelimport-render-icon ${package_sources}/render-icon.cpp)
target_link_libraries(labelimport-render-icon PRIVATE Qt6::Gui Qt6::Svg)
foreach(size 16 22 24 32 48 64 128 256)
    set(png ${package_build}/icons/${size}/labelimport.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${package_build}/icons/${size}
        COMMAND labelimport-render-icon ${icon_svg} ${size} ${png}
        DEPENDS labelimport-render-icon ${icon_svg}
        VERBATIM)
    install(FILES ${png} DESTINATION ${hicolor}/${size}x${size}/apps)
    list(APPEND package_files ${png})
endforeach()

# Man pages, with the project's version, compressed as Debian wants them (no name or time in
# the gzip header).
foreach(page labelimport labelimport-settings)
    configure_file(${package_sources}/${page}.1.in ${package_build}/man/${page}.1 @ONLY)
    add_custom_command(OUTPUT ${package_build}/man/${page}.1.gz
        COMMAND gzip -9 -n -k -f ${package_build}/man/${page}.1
        DEPENDS ${package_build}/man/${page}.1
        VERBATIM)
    install(FILES ${package_build}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    list(APPEND package_files ${package_build}/man/${page}.1.gz)
endforeach()

# The copyright file, and the changelog that Debian wants of every package, dated when the
# build folder is configured (or at SOURCE_DATE_EPOCH).
install(FILES ${package_sources}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
string(TIMESTAMP LABELIMPORT_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${package_sources}/changelog.in ${package_build}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${package_build}/doc/changelog.gz
    COMMAND gzip -9 -n -k -f ${package_build}/doc/changelog
    DEPENDS ${package_build}/doc/changelog
    VERBATIM)
install(FILES ${package_build}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
list(APPEND package_files ${package_build}/doc/changelog.gz)

add_custom_target(labelimport-package-files ALL DEPENDS ${package_files})

if(NOT CPACK_GENERATOR)
    set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the libraries the programs link, found by dpkg-shlibdeps, and added to them here
# what they load at run time, which no linker sees: the SVG plugins that draw the icons, and
# libsecret, through which QtKeychain reaches the Secret Service. (The ODBC driver manager and
# SQLite are linked, and found by dpkg-shlibdeps.)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libsecret-1-0")
# Recommends: the ODBC drivers and fonts the station is set up for, and a Secret Service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "tdsodbc, odbc-postgresql, libsqliteodbc, fonts-arphic-uming, fonts-noto-cjk, fonts-dejavu-core, fonts-urw-base35, gnome-keyring | keepassxc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
