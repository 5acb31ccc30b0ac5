#!/bin/bash
# Renders the station's icons, station/icons/*.svg, to PNG beside them: NAME.png at the size
# the SVG gives and NAME@2x.png at twice that, for screens with twice the pixel density (Qt
# picks the @2x file by itself). The SVGs are what a person edits; the PNGs are compiled
# into the programs (station/icons.qrc), which so need no SVG support at run time. Run it
# after changing an SVG, and commit the PNGs with it:
#
#   bash tools/render-icons.sh            # as root on Debian 12 (installs librsvg2-bin)
#   bash tools/render-icons.sh --check    # renders into a temporary folder and fails when a
#                                         # committed PNG differs from its SVG's rendering
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$COMMON_ROOT
common_deps librsvg2-bin

check=
case "${1:-}" in
--check) check=1 ;;
"") ;;
*)
    echo "render-icons: unknown option $1 (try --check)" >&2
    exit 2
    ;;
esac

icons=$root/station/icons
out=$icons
if [ -n "$check" ]; then
    out=$(mktemp -d)
    common_at_exit 'rm -rf "$out"'
fi

stale=0
for svg in "$icons"/*.svg; do
    name=$(basename "$svg" .svg)
    for scale in 1 2; do
        suffix=
        [ "$scale" -eq 1 ] || suffix=@${scale}x
        png=$name$suffix.png
        rsvg-convert --zoom="$scale" --format=png "$svg" --output="$out/$png"
        if [ -n "$check" ] && ! cmp -s "$out/$png" "$icons/$png"; then
            echo "render-icons: station/icons/$png is not the rendering of $name.svg" >&2
            stale=1
        fi
    done
done
exit "$stale"
