#!/bin/sh
# Installs into a temporary DESTDIR and checks the tree. usage:
# install_test.sh BUILD_DIR [EMULATOR...]   (the emulator runs kez in a
# cross build)
set -eu
build=$1
shift
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root/tree" cmake --install "$build" --prefix /usr > /dev/null
for file in bin/kez share/man/man1/kez.1.gz share/bash-completion/completions/kez \
            share/zsh/site-functions/_kez; do
  [ -f "$root/tree/usr/$file" ] || { echo "missing: usr/$file"; exit 1; }
done
# Debian's own files are for the package alone: a distribution writes its own.
for dir in share/doc share/lintian; do
  [ ! -e "$root/tree/usr/$dir" ] || { echo "installed: usr/$dir"; exit 1; }
done
gzip -t "$root/tree/usr/share/man/man1/kez.1.gz"
[ "$("$@" "$root/tree/usr/bin/kez" sort a)" = 'args: []string{"a"}' ]
