#!/bin/bash
# The MSI of the Windows build, made with wixl (msitools) from the build's install tree, the
# same files as the NSIS installer and the zip. winenv_package (tools/windows-env.sh) runs it
# after cpack, for tools/windows.sh and tools/package.sh:
#
#   bash tools/windows-msi.sh BUILD [VERSION [OUT]]
#
# writes OUT/labelimport-VERSION-win64.msi (OUT: BUILD/packages; VERSION: the project's, as
# cpack has it in BUILD/CPackConfig.cmake; another one makes an upgrade for the install tests).
# Needs a built BUILD and what DEPS_WINDOWS of tools/deps.sh installs.
#
# packaging/windows/labelimport.wxs describes the package; wixl-heat lists the Qt and MinGW-w64
# files of bin\. Two things wixl cannot write are set in the package afterwards with msibuild:
# the shortcuts' Chinese captions (those of CPACK_PACKAGE_EXECUTABLES, cmake/Windows.cmake),
# with the package's strings in UTF-8, and the conditions of the components that write the
# machine-wide ERP server (written only when ERPSERVER is given) and scanner mode (only with
# SCANNERMODE=1).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
config=$build/CPackConfig.cmake
[ -f "$config" ] || {
    echo "windows-msi: $config is missing; configure the Windows build first" >&2
    exit 1
}
# A value of the CPack configuration, as cmake wrote it: set(NAME "VALUE").
cpack_value() { sed -n "s/^set($1 \"\\(.*\\)\")\$/\\1/p" "$config"; }
version=${2:-$(cpack_value CPACK_PACKAGE_VERSION)}
out=${3:-$build/packages}
[ -n "$version" ] || {
    echo "windows-msi: no CPACK_PACKAGE_VERSION in $config" >&2
    exit 1
}
mkdir -p "$out"
out=$(cd "$out" && pwd)
msi=$out/labelimport-$version-win64.msi

work=$build/msi
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/root" >/dev/null
bin=$work/root/bin
for program in labelimport.exe labelimport-settings.exe; do
    [ -f "$bin/$program" ] || {
        echo "windows-msi: the install tree lacks bin/$program" >&2
        exit 1
    }
done

# wixl takes the files' paths relative to the folder of the source that names them.
cp "$root/packaging/windows/labelimport.wxs" "$work/"
(cd "$work" && find root/bin -type f ! -name labelimport.exe ! -name labelimport-settings.exe |
    sort | wixl-heat -p root/bin/ --var var.BinDir --directory-ref BINDIR \
    --component-group BinFiles --win64 >bin-files.wxs)
wixl --arch x64 -D Version="$version" -D BinDir=root/bin -D Win64=yes \
    -o "$work/package.msi" "$work/labelimport.wxs" "$work/bin-files.wxs"

# The package's strings in UTF-8, so that the captions can be written.
printf '\r\n\r\n65001\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
msibuild "$work/package.msi" -i "$work/_ForceCodepage.idt"

# Each shortcut, named after its program (labelimport-settings: labelimport_settings), gets
# its caption, after the 8.3 name that Windows Installer wants first.
mapfile -t executables < <(cpack_value CPACK_PACKAGE_EXECUTABLES | tr ';' '\n')
[ "${#executables[@]}" -eq 4 ] || {
    echo "windows-msi: expected two programs and captions in CPACK_PACKAGE_EXECUTABLES" >&2
    exit 1
}
mkdir -p "$work/tables"
msiinfo export "$work/package.msi" Shortcut >"$work/tables/Shortcut.idt"
awk -F '\t' -v OFS='\t' \
    -v id1="${executables[0]//-/_}" -v caption1="${executables[1]}" \
    -v id2="${executables[2]//-/_}" -v caption2="${executables[3]}" '
    NR > 3 && $1 == id1 { $3 = "station|" caption1; found1 = 1 }
    NR > 3 && $1 == id2 { $3 = "settings|" caption2; found2 = 1 }
    { print }
    END { exit !(found1 && found2) }' \
    "$work/tables/Shortcut.idt" >"$work/tables/Shortcut.idt.new" || {
    echo "windows-msi: the package lacks the shortcuts ${executables[0]} and ${executables[2]}" >&2
    exit 1
}
mv "$work/tables/Shortcut.idt.new" "$work/tables/Shortcut.idt"
msibuild "$work/package.msi" -i "$work/tables/Shortcut.idt"

msibuild "$work/package.msi" \
    -q "UPDATE \`Component\` SET \`Condition\` = 'ERPSERVER' WHERE \`Component\` = 'ErpServer'"
[ "$(msiinfo export "$work/package.msi" Component | awk -F "\t" '$1 == "ErpServer" { print $5 }')" = \
    ERPSERVER ] || {
    echo "windows-msi: the component ErpServer got no condition" >&2
    exit 1
}
msibuild "$work/package.msi" \
    -q "UPDATE \`Component\` SET \`Condition\` = 'SCANNERMODE = \"1\"' WHERE \`Component\` = 'ScannerMode'"
[ "$(msiinfo export "$work/package.msi" Component | awk -F "\t" '$1 == "ScannerMode" { print $5 }')" = \
    'SCANNERMODE = "1"' ] || {
    echo "windows-msi: the component ScannerMode got no condition" >&2
    exit 1
}

mv "$work/package.msi" "$msi"
rm -rf "$work"
echo "$msi"
