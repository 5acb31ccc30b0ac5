# The Windows build's install tree, as the installer and the zip hold it (included by
# cmake/Packaging.cmake on Windows only, which installs the programs into bin/):
#
#   bin/labelimport.exe, bin/labelimport-settings.exe
#   bin/Qt6Core.dll ...             the Qt libraries the programs load
#   bin/libstdc++-6.dll ...         MinGW-w64's runtime
#   bin/platforms, bin/styles       the Qt plugins they load (Qt looks for them beside the
#                                   program)
#
# `cpack` in the build folder then makes labelimport-<version>-win64.exe (NSIS, with Start-menu
# shortcuts under the programs' Chinese names and an uninstaller) and
# labelimport-<version>-win64.zip of the same files; tools/windows-msi.sh makes the MSI of them.
#
# The installer installs for all users (it asks for an administrator) under Program Files, and
# silently with /S (/D=FOLDER for another folder); its uninstaller with /S too. Installing over
# an installed version first runs that version's uninstaller silently, so "Apps and features"
# keeps one entry. Users' settings (%APPDATA%) and stored passwords (the Credential Manager)
# are the users' own and stay.

# What windeployqt would copy for these programs: the modules they link and the plugins that
# Qt loads for them at run time (the Windows platform, the native style). PNG images need no
# plugin.
foreach(module Core Gui Widgets)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION bin)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION bin/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION bin/styles)

# MinGW-w64's runtime DLLs, where the toolchain file says (cmake/clang-mingw-w64-x86_64.cmake).
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    unset(path)
    find_file(path ${dll} PATHS ${LABELIMPORT_MINGW_RUNTIME_DIRS} NO_CACHE NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH)
    if(NOT path)
        message(FATAL_ERROR "MinGW runtime ${dll} not found in ${LABELIMPORT_MINGW_RUNTIME_DIRS}")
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
# One uninstall entry whatever the version, found and run by the next version's installer.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "labelimport")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Installers of 1.0 (32-bit ones, whose entries Windows keeps in the 32-bit registry view) kept
# their entry under "labelimport <version>": each such entry, in either view, has its
# uninstaller run silently, in place, before the files are copied, and goes, with the folder
# it emptied.
set(labelimport_uninstall_key "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall")
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "")
foreach(view 32 64)
    set(next labelimport_legacy_next_${view})
    set(skip labelimport_legacy_skip_${view})
    set(delete labelimport_legacy_delete_${view})
    set(done labelimport_legacy_done_${view})
    string(APPEND CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS
        "SetRegView ${view}\n"
        "StrCpy $R0 0\n"
        "${next}:\n"
        "EnumRegKey $R1 HKLM '${labelimport_uninstall_key}' $R0\n"
        "StrCmp $R1 '' ${done}\n"
        "StrCpy $R2 $R1 12\n"
        "StrCmp $R2 'labelimport ' 0 ${skip}\n"
        "ReadRegStr $R3 HKLM '${labelimport_uninstall_key}\\\\$R1' 'UninstallString'\n"
        "StrCmp $R3 '' ${delete}\n"
        # The folder: the uninstaller's quoted path less its quotes and its file name.
        "StrCpy $R4 $R3 -15 1\n"
        "ExecWait '$R3 /S _?=$R4'\n"
        # Run in place, the uninstaller cannot remove itself, nor so its folder.
        "Delete '$R4\\\\Uninstall.exe'\n"
        "StrCmp $R4 $INSTDIR +2\n"
        "RMDir $R4\n"
        "${delete}:\n"
        "ClearErrors\n"
        "DeleteRegKey HKLM '${labelimport_uninstall_key}\\\\$R1'\n"
        "IfErrors ${skip} ${next}\n"
        "${skip}:\n"
        "IntOp $R0 $R0 + 1\n"
        "Goto ${next}\n"
        "${done}:\n")
endforeach()
string(APPEND CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "SetRegView 64\n")
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\labelimport.exe)
# A 64-bit installer, as the programs are (it sees the 64-bit registry and Program Files as they
# do; Wine runs it without a 32-bit Wine); Unicode, for the Chinese captions.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
