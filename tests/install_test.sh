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
# The zsh completion's folder was chosen at configure; under the prefix
# unless absolute.
zsh_dir=$(sed -n 's/^KEZ_ZSH_COMPLETION_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
case $zsh_dir in /*) zsh_file=${zsh_dir#/}/_kez ;; *) zsh_file=usr/$zsh_dir/_kez ;; esac
for file in usr/bin/kez usr/share/man/man1/kez.1.gz usr/share/bash-completion/completions/kez \
            "$zsh_file"; do
  [ -f "$root/tree/$file" ] || { echo "missing: $file"; exit 1; }
done
[ "$(find "$root/tree" -name _kez | wc -l)" -eq 1 ] || { echo "more than one _kez"; exit 1; }
# Debian's own files are for the package alone: a distribution writes its own.
for dir in share/doc share/lintian; do
  [ ! -e "$root/tree/usr/$dir" ] || { echo "installed: usr/$dir"; exit 1; }
done
gzip -t "$root/tree/usr/share/man/man1/kez.1.gz"
[ "$("$@" "$root/tree/usr/bin/kez" sort a)" = 'args: []string{"a"}' ]
