# Precompiled headers for the project's own targets, when LABELIMPORT_PRECOMPILED_HEADERS is on
# (off by default). Included by the top-level CMakeLists.txt after every folder was added:
#
#   labelimport_precompile_headers()
#
# Qt's headers are most of what each of the project's files compiles. Each library and program
# with more than one source gets a precompiled header of its own: the Qt headers its files
# include most, of the Qt modules it links (directly or through the project's libraries). The
# tests of one folder of tests/, one source each, share one: the first test of the folder
# makes it, the others reuse it, as the folder's tests are built alike (same modules, same
# definitions); a test that links other modules than the first one gets one of its own.
#
# The headers are force-included before each file's own includes; they are Qt's, which depend
# on nothing a file defines first.

option(LABELIMPORT_PRECOMPILED_HEADERS "Precompile the Qt headers for each target" OFF)

set(LABELIMPORT_PCH_Core <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QMap>
    <QObject> <QString> <QStringList> <QVariant>)
set(LABELIMPORT_PCH_Sql <QSqlDatabase> <QSqlError> <QSqlQuery> <QSqlRecord>)
set(LABELIMPORT_PCH_Gui <QFont> <QIcon>)
set(LABELIMPORT_PCH_Widgets <QApplication> <QLabel> <QLineEdit> <QPushButton> <QWidget>)
set(LABELIMPORT_PCH_Test <QtTest>)

# The Qt modules that TARGET links, directly or through the project's own libraries, into
# the variable OUT.
function(labelimport_qt_modules target out)
    set(modules)
    set(pending ${target})
    set(seen)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(current MATCHES "^Qt6::(Core|Sql|Gui|Widgets|Test)$")
            list(APPEND modules ${CMAKE_MATCH_1})
        elseif(TARGET ${current})
            get_target_property(imported ${current} IMPORTED)
            if(NOT imported)
                get_target_property(type ${current} TYPE)
                set(links)
                if(NOT type STREQUAL "INTERFACE_LIBRARY")
                    get_target_property(links ${current} LINK_LIBRARIES)
                endif()
                get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
                foreach(link IN LISTS links interface)
                    if(link AND NOT link MATCHES "-NOTFOUND$|^\\$<")
                        list(APPEND pending ${link})
                    endif()
                endforeach()
            endif()
        endif()
    endwhile()
    # Widgets brings Gui, and each brings Core.
    if("Widgets" IN_LIST modules)
        list(APPEND modules Gui)
    endif()
    list(APPEND modules Core)
    list(REMOVE_DUPLICATES modules)
    list(SORT modules)
    set(${out} ${modules} PARENT_SCOPE)
endfunction()

# The C++ sources of TARGET (moc's and uic's are added later and not counted) into OUT.
function(labelimport_cxx_sources target out)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    set(${out} ${count} PARENT_SCOPE)
endfunction()

function(labelimport_precompile_folder dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${dir})
    set(shared_by_modules)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        labelimport_qt_modules(${target} modules)
        labelimport_cxx_sources(${target} count)
        string(REPLACE ";" "_" key "${modules}")
        if(relative MATCHES "^tests/" AND type STREQUAL "EXECUTABLE" AND DEFINED maker_${key})
            target_precompile_headers(${target} REUSE_FROM ${maker_${key}})
            continue()
        endif()
        if(NOT relative MATCHES "^tests/" AND count LESS 2)
            continue()
        endif()
        set(headers)
        foreach(module IN LISTS modules)
            list(APPEND headers ${LABELIMPORT_PCH_${module}})
        endforeach()
        target_precompile_headers(${target} PRIVATE ${headers})
        if(relative MATCHES "^tests/")
            set(maker_${key} ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        labelimport_precompile_folder(${subdir})
    endforeach()
endfunction()

function(labelimport_precompile_headers)
    if(LABELIMPORT_PRECOMPILED_HEADERS)
        labelimport_precompile_folder(${CMAKE_SOURCE_DIR})
    endif()
endfunction()
