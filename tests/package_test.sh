#!/bin/sh
# Builds the Debian package under umask 022 and again under 002, and checks
# that the two are the same to the byte and what the package holds (where
# zsh is here, that Debian's zsh finds its completion); then runs lintian
# on it: no error, warning or pedantic tag may remain. Exits 77 (skipped)
# where cpack, dpkg-deb or lintian is missing.
# usage: package_test.sh BUILD_DIR
set -eu
build=$1
for tool in cpack dpkg-deb lintian; do
  command -v "$tool" > /dev/null || { echo "no $tool here"; exit 77; }
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

here=$(dirname "$0")
export SOURCE_DATE_EPOCH=1700000000
for mask in 022 002; do
  (umask "$mask" && cd "$build" && cpack -G DEB -B "$root/$mask" > /dev/null)
done
deb=$(ls "$root"/022/kez_0.1.0-0upstream1_*.deb)
cmp "$deb" "$root/002/${deb##*/}" || { echo "the package depends on the umask"; exit 1; }
listing=$(LC_ALL=C dpkg-deb -c "$deb")
for file in bin/kez share/man/man1/kez.1.gz share/doc/kez/copyright \
            share/doc/kez/changelog.Debian.gz share/lintian/overrides/kez \
            share/zsh/vendor-completions/_kez share/bash-completion/completions/kez; do
  printf '%s\n' "$listing" | grep -q "\./usr/$file\$" || { echo "missing: usr/$file"; exit 1; }
done
[ "$(printf '%s\n' "$listing" | grep -c '/_kez$')" -eq 1 ] || { echo "more than one _kez"; exit 1; }
dpkg-deb -x "$deb" "$root/extracted"
[ "$("$root/extracted/usr/bin/kez" next a)" = "$(printf 'next\n[a]')" ]
if command -v zsh > /dev/null; then
  [ "$(LC_ALL=C zsh -f "$here/zsh_offers.zsh" "$root/extracted" /usr)" = \
    "$(printf 'bound: _kez\noffers: tag next last sort')" ] ||
    { echo "zsh does not find the package's completion"; exit 1; }
fi

# lintian refuses to run as root without this note on standard error.
hints=$(LC_ALL=C lintian --pedantic --display-info --fail-on none "$deb" 2>/dev/null)
if printf '%s\n' "$hints" | grep -q '^[EWP]:'; then
  printf '%s\n' "$hints"
  exit 1
fi
printf '%s\n' "$hints"
