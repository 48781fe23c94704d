#!/usr/bin/env bash
# The Debian package that `cpack` made: its fields, the dependencies that make ZUMORI start with
# sound on a fresh machine, whether they can be met here, and exactly the files it installs.
set -euo pipefail
package=$1 id=$2 version=$3
read -r -a sizes <<<"$4"
arch=$(dpkg --print-architecture)
deb=$package/zumori_${version}_$arch.deb
[ -f "$deb" ] || { echo "FAIL: no $deb"; ls "$package"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dpkg-deb --field "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zumori ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

# Each runtime need, as a whole entry of the comma-separated list, version constraints aside.
depends=$(field Depends | tr ',' '\n' | sed -E 's/ *\([^)]*\)//g; s/^ +//; s/ +$//')
for need in "qt6-qpa-plugins" qt6-wayland "fluid-soundfont-gm | timgm6mb-soundfont" libfluidsynth3 libpulse0 libsndfile1 \
  libqt6widgets6 libqt6gui6 libc6; do
  grep -qxF -- "$need" <<<"$depends" || fail "Depends lacks \"$need\""
done

# apt resolves every dependency against this machine, as `apt-get install ./zumori.deb` would.
if simulated=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) && grep -q '^Inst zumori ' <<<"$simulated"; then
  echo "apt-get install --simulate: $(grep -c '^Inst ' <<<"$simulated") package(s) to install, zumori among them"
else
  printf '%s\n' "$simulated"
  fail "apt cannot install the package here"
fi

expected=(
  "usr/bin/zumori"
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
  "usr/share/man/man1/zumori.1.gz"
  "usr/share/doc/zumori/copyright"
)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
contents=$(dpkg-deb --contents "$deb")
if ! diff <(printf './%s\n' "${expected[@]}" | sort) <(awk '$1 !~ /^d/ { print $6 }' <<<"$contents" | sort); then
  fail "the packaged files differ from the list above (< expected, > packaged)"
fi
grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/zumori$' <<<"$contents" || fail "usr/bin/zumori is not an executable owned by root"
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zumori/copyright)
[ "$(head -n 1 <<<"$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in Debian's machine-readable format"

[ "$failures" -eq 0 ] && echo "$(basename "$deb"): fields, dependencies and ${#expected[@]} files as expected"
exit "$failures"
