#!/bin/sh
# Installs into a temporary DESTDIR and checks the tree, then builds the
# Debian package and checks what it holds. usage: install_test.sh BUILD_DIR
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root/tree" cmake --install "$build" --prefix /usr > /dev/null
for file in bin/kez share/man/man1/kez.1 share/bash-completion/completions/kez \
            share/zsh/site-functions/_kez; do
  [ -f "$root/tree/usr/$file" ] || { echo "missing: usr/$file"; exit 1; }
done
[ "$("$root/tree/usr/bin/kez" sort a)" = 'args: []string{"a"}' ]

if command -v cpack > /dev/null && command -v dpkg-deb > /dev/null; then
  (cd "$build" && cpack -G DEB -B "$root/package" > /dev/null)
  deb=$(ls "$root"/package/kez_*.deb)
  dpkg-deb -c "$deb" | grep -q '\./usr/bin/kez$'
  dpkg-deb -c "$deb" | grep -q '\./usr/share/man/man1/kez\.1$'
  dpkg-deb -x "$deb" "$root/extracted"
  [ "$("$root/extracted/usr/bin/kez" next a)" = "$(printf 'next\n[a]')" ]
fi
