#!/bin/sh
# Builds the Debian package and checks what it holds, then runs lintian on
# it: no error, warning or pedantic tag may remain. Exits 77 (skipped) where
# cpack, dpkg-deb or lintian is missing. usage: package_test.sh BUILD_DIR
set -eu
build=$1
for tool in cpack dpkg-deb lintian; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

(cd "$build" && cpack -G DEB -B "$root/package" > /dev/null)
deb=$(ls "$root"/package/kez_0.1.0-0upstream1_*.deb)
listing=$(dpkg-deb -c "$deb")
for file in bin/kez share/man/man1/kez.1.gz share/doc/kez/copyright \
            share/doc/kez/changelog.Debian.gz share/lintian/overrides/kez; do
  printf '%s\n' "$listing" | grep -q "\./usr/$file\$" || { echo "missing: usr/$file"; exit 1; }
done
dpkg-deb -x "$deb" "$root/extracted"
[ "$("$root/extracted/usr/bin/kez" next a)" = "$(printf 'next\n[a]')" ]

# lintian refuses to run as root without this note on standard error.
hints=$(lintian --pedantic --display-info --fail-on none "$deb" 2>/dev/null)
if printf '%s\n' "$hints" | grep -q '^[EWP]:'; then
  printf '%s\n' "$hints"
  exit 1
fi
printf '%s\n' "$hints"
