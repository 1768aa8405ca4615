#!/bin/sh
# Installs the build into a temporary DESTDIR at its configured prefix and
# checks that the zsh on this machine finds the completion there, through
# compinit and its own fpath, and offers the four subcommands. Exits 77
# (skipped) without zsh, or where that zsh searches nothing under the
# prefix. usage: zsh_completion_test.sh BUILD_DIR
set -eu
build=$1
here=$(dirname "$0")
command -v zsh > /dev/null || { echo "no zsh here"; exit 77; }
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if ! LC_ALL=C zsh -fc 'print -rl -- $fpath' | grep -q "^$prefix/"; then
  echo "zsh searches nothing under $prefix"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root/tree" cmake --install "$build" > /dev/null
got=$(LC_ALL=C zsh -f "$here/zsh_offers.zsh" "$root/tree" "$prefix")
want=$(printf 'bound: _kez\noffers: tag next last sort')
if [ "$got" != "$want" ]; then
  printf 'installed under %s, zsh gave:\n%s\nwant:\n%s\n' "$prefix" "$got" "$want"
  exit 1
fi
echo "zsh finds _kez under $prefix and offers: tag next last sort"
