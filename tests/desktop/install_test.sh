#!/usr/bin/env bash
# `cmake --install` with DESTDIR and a prefix other than /usr puts every file under that prefix,
# and exactly the files a desktop application needs: nothing is written to a hard-coded /usr.
set -euo pipefail
build=$1 id=$2 root=$3
read -r -a sizes <<<"$4"
prefix=/opt/zumori-test

rm -rf "$root"
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  "bin/zumori"
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
  "share/man/man1/zumori.1.gz"
  "share/doc/zumori/copyright"
)
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done

if ! diff <(printf ".$prefix/%s\n" "${expected[@]}" | sort) <(cd "$root" && find . ! -type d | sort); then
  echo "FAIL: the installed files differ from the list above (< expected, > installed)"
  exit 1
fi

# Each bitmap icon is a PNG of its size: the width and height stand in the header's IHDR chunk.
for size in "${sizes[@]}"; do
  png=$root$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*2^24+$2*2^16+$3*2^8+$4, $5*2^24+$6*2^16+$7*2^8+$8 }')
  if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
    echo "FAIL: the ${size}x$size icon is ${width}x$height"
    exit 1
  fi
done

[ -x "$root$prefix/bin/zumori" ] || { echo "FAIL: the binary is not executable"; exit 1; }
gzip -t "$root$prefix/share/man/man1/zumori.1.gz"
echo "installed ${#expected[@]} files, all under $prefix"
