#!/usr/bin/env bash
# Renders the clock's glyphs again into glyphs.generated.cpp beside this
# script, which is kept in the repository: the pictures (and the golden
# pictures the tests compare with) then do not change with the FreeType or
# font version of the machine that builds them. Run it when the font or its
# rendering is changed on purpose, then write the golden pictures anew (see
# README.md). With --check it writes nothing and fails when the kept file
# differs from what the generator makes now.
# Needs Debian's libfreetype-dev, fonts-dejavu-core and pkg-config.
# Usage: clock/font/regenerate.sh [--check] [FONT_FILE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=
if [ "${1:-}" = --check ]; then check=1; shift; fi
font=${1:-/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf}
tool=$(mktemp -d)
trap 'rm -rf "$tool"' EXIT
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -Wall -Wextra -I"$here" "$here/font_gen.cpp" -o "$tool/font_gen" $(pkg-config --cflags --libs freetype2)
if [ -n "$check" ]; then
  "$tool/font_gen" "$font" "$tool/glyphs.cpp"
  if ! cmp -s "$tool/glyphs.cpp" "$here/glyphs.generated.cpp"; then
    diff -u "$here/glyphs.generated.cpp" "$tool/glyphs.cpp" | head -40
    echo "clock/font/glyphs.generated.cpp differs from what clock/font/regenerate.sh makes from $font"
    exit 1
  fi
  echo "clock/font/glyphs.generated.cpp is what the generator makes from $font"
else
  "$tool/font_gen" "$font" "$here/glyphs.generated.cpp"
  echo "wrote clock/font/glyphs.generated.cpp from $font"
fi
