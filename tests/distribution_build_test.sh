#!/bin/sh
# Builds kez as a distribution's helper would: a copy of the sources, a
# plain configure with CMAKE_BUILD_TYPE=None and no preset, and the flags of
# dpkg-buildflags with all hardening (CPPFLAGS joined to CXXFLAGS, as
# Debian's helper does for CMake). Checks that kez is dynamically linked and
# PIE, that every compile line carries the caller's CXXFLAGS and every link
# line its LDFLAGS, each hardening flag once, and that `cmake --install`
# puts nothing under share/doc. The sources are the files git tracks, or
# in a tree without git all but BUILD_DIR and build/, so that no build in
# progress is copied. The build takes the caller's number of jobs
# (CMAKE_BUILD_PARALLEL_LEVEL). Exits 77 (skipped) without dpkg-buildflags.
# usage: distribution_build_test.sh SOURCE_DIR BUILD_DIR
set -eu
source=$1
build=$2
export LC_ALL=C  # the tools' output is read below
command -v dpkg-buildflags > /dev/null || { echo "no dpkg-buildflags here"; exit 77; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

mkdir "$root/src"
set -- --exclude=./build
skip=$(realpath --relative-to="$source" "$build")
case $skip in ..*) ;; *) set -- "$@" --exclude="./$skip" ;; esac
if git -C "$source" rev-parse --show-prefix 2> /dev/null | grep -qx ''; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard | sed -z 's|^|./|' |
    tar --null -T - --no-recursion "$@" -cf -) | tar -C "$root/src" -xf -
else
  tar -C "$source" "$@" -cf - . | tar -C "$root/src" -xf -
fi
cd "$root/src"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
CXXFLAGS=$cxxflags LDFLAGS=$ldflags cmake -S . -B b -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF > "$root/configure.log"
cmake --build b --verbose > "$root/build.log"

# Without GoogleTest the tests are off, and say so; asked for, an error.
cmake -S . -B nogtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$root/nogtest.log" ||
  { cat "$root/nogtest.log"; echo "no configure without GoogleTest"; exit 1; }
grep -q 'Tests are off' "$root/nogtest.log" || { echo "no word that the tests are off"; exit 1; }
if cmake -S . -B nogtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DBUILD_TESTING=ON \
    > "$root/nogtest.log" 2>&1; then
  echo "tests asked for without GoogleTest, and no error"
  exit 1
fi

fail() { echo "$*"; exit 1; }
compiles=$(grep -E ' -c [^ ]+\.cpp$' "$root/build.log") || fail "no compile lines"
links=$(grep -E ' -o kez( |$)' "$root/build.log") || fail "no link line for kez"
check_lines() {  # LINES FLAGS: each flag on every line
  printf '%s\n' "$1" | while IFS= read -r line; do
    for flag in $2; do
      case " $line " in *" $flag "*) ;; *) fail "missing $flag: $line" ;; esac
    done
  done
}
check_lines "$compiles" "$cxxflags"
check_lines "$links" "$ldflags"
# The caller's hardening is not added a second time, nor another fortify level.
printf '%s\n' "$compiles" | while IFS= read -r line; do
  for pattern in _FORTIFY_SOURCE -fcf-protection -fstack-protector -fstack-clash-protection; do
    [ "$(printf '%s\n' "$line" | grep -o -- "$pattern" | wc -l)" -eq 1 ] ||
      fail "$pattern not exactly once: $line"
  done
done
for pattern in relro now; do
  [ "$(printf '%s\n' "$links" | grep -o -- "-z,$pattern" | wc -l)" -eq 1 ] ||
    fail "-z,$pattern not exactly once: $links"
done

readelf -l b/kez | grep -q 'Requesting program interpreter' || fail "kez is not dynamically linked"
readelf -d b/kez | grep -q 'FLAGS_1.*PIE' || fail "kez is not PIE"
[ "$(b/kez sort a)" = 'args: []string{"a"}' ] || fail "kez does not run"

DESTDIR="$root/tree" cmake --install b > /dev/null
[ -x "$root/tree/usr/bin/kez" ] || fail "not installed: usr/bin/kez"
[ ! -e "$root/tree/usr/share/doc" ] || fail "installed: usr/share/doc"
echo "dynamic PIE, the caller's flags on $(printf '%s\n' "$compiles" | wc -l) compile lines and the link"
