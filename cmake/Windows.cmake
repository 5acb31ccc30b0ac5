# The Windows build's install tree, as the installer and the zip hold it (included by
# cmake/Packaging.cmake on Windows only, which installs the programs into bin/):
#
#   bin/labelimport.exe, bin/labelimport-settings.exe
#   bin/Qt6Core.dll ...             the Qt libraries the programs load
#   bin/libstdc++-6.dll ...         MinGW-w64's runtime
#   bin/platforms, bin/styles, bin/sqldrivers    the Qt plugins they load (Qt looks for them
#                                                beside the program)
#
# `cpack` in the build folder then makes labelimport-<version>-win64.exe (NSIS, with Start-menu
# shortcuts under the programs' Chinese names and an uninstaller) and
# labelimport-<version>-win64.zip of the same files.

# What windeployqt would copy for these programs: the modules they link and the plugins that
# Qt loads for them at run time (the Windows platform, the native style, the SQLite and ODBC
# drivers). PNG images need no plugin.
foreach(module Core Gui Widgets Sql)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION bin)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION bin/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION bin/styles)
install(FILES $<TARGET_FILE:Qt6::QSQLiteDriverPlugin> $<TARGET_FILE:Qt6::QODBCDriverPlugin>
        DESTINATION bin/sqldrivers)

# MinGW-w64's runtime DLLs, wherever this compiler keeps them.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "MinGW runtime ${dll} not found by ${CMAKE_CXX_COMPILER}")
    endif()
    install(FILES "${path}" DESTINATION bin)
endforeach()

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY labelimport)
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_FILE_NAME labelimport-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

# Start-menu shortcuts: program name, then the shortcut's caption.
set(CPACK_PACKAGE_EXECUTABLES
    labelimport "開單人員作資料匯入確認"
    labelimport-settings "資料來源設定")
set(CPACK_NSIS_DISPLAY_NAME "labelimport ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "labelimport")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\labelimport.exe)
# The Chinese captions need a Unicode installer.
set(CPACK_NSIS_DEFINES "Unicode true")
