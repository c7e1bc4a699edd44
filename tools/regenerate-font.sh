#!/usr/bin/env bash
# Renders the clock's glyphs again into clock/font_data.cpp, which is kept in
# the repository: the pictures (and the golden pictures the tests compare
# with) then do not change with the FreeType or font version of the machine
# that builds them. Run it when the font or its rendering is changed on
# purpose, then regenerate the golden pictures (see README.md).
# Needs Debian's libfreetype-dev and fonts-dejavu-core.
# Usage: tools/regenerate-font.sh [FONT_FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
font=${1:-/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf}
tool=$(mktemp -d)
trap 'rm -rf "$tool"' EXIT
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -Wall -Wextra -Iclock tools/font_gen.cpp -o "$tool/font_gen" $(pkg-config --cflags --libs freetype2)
"$tool/font_gen" "$font" clock/font_data.cpp
echo "wrote clock/font_data.cpp from $font"
