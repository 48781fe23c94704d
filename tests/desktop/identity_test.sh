#!/usr/bin/env bash
# The launcher, the catalogue entry, the icon and the manual page agree on the application id,
# the version and the binary, and the catalogue entry has what software centres ask for. The
# catalogue entry and the manual page are read as configured with the version, from $4.
set -euo pipefail
data=$1 id=$2 version=$3 configured=$4
failures=0

expect() {  # file, extended regular expression, what it means
  if ! grep -Eq -- "$2" "$1"; then
    echo "FAIL: $(basename "$1") $3 (no line matches: $2)"
    failures=$((failures + 1))
  fi
}

desktop=$data/$id.desktop
metainfo=$configured/$id.metainfo.xml
manual=$configured/zumori.1
for file in "$desktop" "$metainfo" "$data/$id.svg" "$manual"; do
  [ -f "$file" ] || { echo "FAIL: $file is missing"; exit 1; }
done

expect "$desktop" "^Icon=$id\$" "names the icon by the id"
expect "$desktop" "^StartupWMClass=$id\$" "matches windows by the id"
expect "$desktop" "^Exec=zumori %f\$" "starts the installed binary with the file opened"
expect "$desktop" "^MimeType=audio/midi;audio/x-midi;\$" "opens MIDI files"
expect "$metainfo" "<mediatype>audio/midi</mediatype>" "tells the catalogue it opens MIDI files"
expect "$metainfo" "<component type=\"desktop-application\">" "describes a desktop application"
expect "$metainfo" "<id>$id</id>" "is filed under the id"
expect "$metainfo" "<launchable type=\"desktop-id\">$id.desktop</launchable>" "launches the launcher"
expect "$metainfo" "<binary>zumori</binary>" "provides the binary"
expect "$metainfo" "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\">" "has a dated release $version"
expect "$metainfo" "<content_rating type=\"oars-1\.1\"/>" "has a content rating"
expect "$metainfo" "<project_license>[^<]+</project_license>" "names the program's licence"
# The project has no public address yet: the catalogue entry names none rather than an invented one.
if grep -Eq "https?://" "$metainfo"; then
  echo "FAIL: the catalogue entry points at an address: $(grep -Eo 'https?://[^<"]+' "$metainfo")"
  failures=$((failures + 1))
fi
expect "$manual" "^\.TH ZUMORI 1 [0-9-]+ \"ZUMORI $version\"" "is the manual of version $version"
[ -f "$data/screenshot.png" ] || { echo "FAIL: data/screenshot.png is missing"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "launcher, catalogue entry, icon and manual agree on $id $version"
exit "$failures"
