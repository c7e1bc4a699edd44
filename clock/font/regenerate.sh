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
  # The first line names the FreeType that made the table; the glyphs are
  # what must match, whatever the version.
  if ! cmp -s <(tail -n +2 "$tool/glyphs.cpp") <(tail -n +2 "$here/glyphs.generated.cpp"); then
    echo "clock/font/glyphs.generated.cpp differs from what clock/font/regenerate.sh makes from $font"
    echo "with this machine's FreeType ($(head -n 1 "$tool/glyphs.cpp" | sed 's/.* with //; s/;.*//'); kept: $(head -n 1 "$here/glyphs.generated.cpp" | sed 's/.* with //; s/;.*//'))."
    awk 'FNR == 1 { next }
         NR == FNR { kept[FNR] = $0; next }
         /^\/\/ size / { glyph = substr($0, 4) }
         $0 != kept[FNR] { print "first glyph that differs: " glyph " (line " FNR ")"; exit }' \
      "$here/glyphs.generated.cpp" "$tool/glyphs.cpp"
    diff -u "$here/glyphs.generated.cpp" "$tool/glyphs.cpp" | sed -n '1,40p'
    exit 1
  fi
  echo "clock/font/glyphs.generated.cpp is what the generator makes from $font"
else
  "$tool/font_gen" "$font" "$here/glyphs.generated.cpp"
  echo "wrote clock/font/glyphs.generated.cpp from $font"
fi
