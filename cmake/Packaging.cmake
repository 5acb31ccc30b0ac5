# Install rules and the packages that cpack makes of them, from the build folder:
#
#   cpack -G DEB        # Linux: labelimport_<version>_<arch>.deb (cmake/DebianPackage.cmake)
#   cpack               # Windows: the installer and the zip (cmake/Windows.cmake)
#
# The package version is the project's version. What every platform shares is set here; each
# package generator keeps its own settings in a file of its own, included below for its
# platform only.
include(GNUInstallDirs)

install(TARGETS labelimport labelimport-settings RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_PACKAGE_NAME labelimport)
set(CPACK_PACKAGE_VENDOR "labelimport")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lot-label import station for production-order clerks")
# The long description keeps its line breaks in the Debian control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A clerk types a lot number; the station finds the lot's manufacturing order\n"
    "in the ERP database, registers the product in the label system's product\n"
    "master when it is missing, and queues one print entry for the lot. The\n"
    "window is in Traditional Chinese.\n"
    "\n"
    "The settings editor labelimport-settings sets the three database connections\n"
    "and keeps the ERP password in the desktop's credential store.")
# The maintainer that the packages name, as "Name <address>": the project's maintainers, as
# every commit of its history names them; a plant's IT that builds its own packages sets its
# own (-DLABELIMPORT_PACKAGE_CONTACT=...). A build folder that still holds the placeholder of
# earlier versions takes the default.
set(maintainers "Seed 3712fdcf maintainers <maintainers@users.noreply.c-seed-3712fdcf.example>")
if(LABELIMPORT_PACKAGE_CONTACT MATCHES "labelimport@example\\.org")
    unset(LABELIMPORT_PACKAGE_CONTACT CACHE)
endif()
set(LABELIMPORT_PACKAGE_CONTACT "${maintainers}"
    CACHE STRING "Maintainer of the packages, as \"Name <address>\"")
if(NOT LABELIMPORT_PACKAGE_CONTACT MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
    message(WARNING "LABELIMPORT_PACKAGE_CONTACT is \"${LABELIMPORT_PACKAGE_CONTACT}\": the packages "
        "need a maintainer as \"Name <address>\" (-DLABELIMPORT_PACKAGE_CONTACT=...)")
endif()
set(CPACK_PACKAGE_CONTACT "${LABELIMPORT_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
elseif(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/Windows.cmake)
endif()

include(CPack)
