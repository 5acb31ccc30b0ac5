# SQLite's amalgamation (sqlite3.c, sqlite3.h, sqlite3ext.h), from which the Windows build
# compiles the data layer's libsqlite3.a (tools/windows-env.sh). Generated once per
# machine from the Debian sqlite3 sources that tools/windows-qt.sh downloads beside the Qt
# cache, and kept there. Sourced, in the caller's strict mode; defines one function:
#
#   winsqlite_amalgamation SOURCES    # prints SOURCES/sqlite-amalgamation, made if missing
#
# Needs tclsh (DEPS_WINDOWS_QT of tools/deps.sh) to generate it.

winsqlite_amalgamation()
{
    local sources=$1 out=$1/sqlite-amalgamation src work
    if [ ! -f "$out/sqlite3.c" ]; then
        src=$(find "$sources" -maxdepth 1 -type d -name 'sqlite3-*' 2>/dev/null | head -n1)
        if [ -z "$src" ]; then
            echo "windows: no sqlite3 sources in $sources (remove that folder to have" \
                "tools/windows-qt.sh fetch them again)" >&2
            return 1
        fi
        echo "windows: generating SQLite's amalgamation from $src" >&2
        work=$(mktemp -d "$sources/sqlite-work.XXXXXX")
        cp -a "$src" "$work/src"
        (cd "$work/src" && ./configure --disable-tcl >/dev/null && make sqlite3.c >/dev/null) >&2
        mkdir "$work/out"
        cp "$work/src/sqlite3.c" "$work/src/sqlite3.h" "$work/src/sqlite3ext.h" "$work/out/"
        # Another run may have made it meanwhile; the first one in place stays.
        mv -T "$work/out" "$out" 2>/dev/null || [ -f "$out/sqlite3.c" ]
        rm -rf "$work"
    fi
    echo "$out"
}
