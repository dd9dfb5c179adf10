#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A source install as README gives it, into a scratch root (DESTDIR): under /usr/local it puts
# the programs, manual pages, desktop entry, udev rule, user unit and license, and none of the
# Debian package's own files (lintian's override, changelog.Debian.gz). build/.../uninstall.cmake
# takes every installed file away again and leaves other files of the prefix alone, also after
# another install from the tree (cpack, these tests) has rewritten install_manifest.txt; it
# refuses a prefix that holds the Debian package.
#   test-source-install.sh BUILD_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build=$(readlink -f "$1")
need_tools cmake
[[ -x $build/bin/muxaphon ]] || skip "muxaphon is not built in $build/bin yet"
[[ -f $build/uninstall.cmake ]] || fail "no uninstall.cmake in $build"

work=$(mktemp -d)
immutable=""   # a file made immutable below, freed again at the end
trap '[[ -z $immutable ]] || chattr -i "$immutable"; rm -rf "$work"' EXIT

# Under /usr/local, as `sudo cmake --install build/default` installs.
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr/local >"$work/install.log" ||
  fail "cmake --install failed: $(tail -5 "$work/install.log")"
(cd "$root/usr/local" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files"
for f in bin/muxaphon bin/muxaphon-check bin/muxaphon-vcard share/man/man1/muxaphon.1.gz \
  share/applications/muxaphon.desktop lib/udev/rules.d/70-muxaphon.rules \
  lib/systemd/user/muxaphon.service share/doc/muxaphon/copyright; do
  grep -qxF "$f" "$work/files" || fail "a /usr/local install has no $f; it has: $(cat "$work/files")"
done
outside=$(cd "$root" && find . ! -type d ! -path './usr/local/*')
[[ -z $outside ]] || fail "a /usr/local install puts files outside /usr/local: $outside"
package_only=$(grep -E '(^|/)lintian/|changelog\.Debian' "$work/files" || true)
[[ -z $package_only ]] || fail "a /usr/local install puts the Debian package's own files in place: $package_only"
note "a /usr/local install: $(wc -l <"$work/files") files, no lintian override, no Debian changelog"

# Uninstall from a prefix that holds files of others, after another install has rewritten the
# tree's manifest.
prefix=$work/prefix
mkdir -p "$prefix/bin" "$prefix/share/doc/other"
printf 'not ours\n' >"$prefix/bin/other"
printf 'not ours\n' >"$prefix/share/doc/other/README"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install --prefix $prefix failed: $(tail -5 "$work/install.log")"
DESTDIR=$work/elsewhere cmake --install "$build" --prefix /opt/elsewhere >/dev/null ||
  fail "the second cmake --install failed"
cmake -DPREFIX="$prefix" -P "$build/uninstall.cmake" >"$work/uninstall.log" 2>&1 ||
  fail "uninstall.cmake failed: $(cat "$work/uninstall.log")"
left=$(cd "$prefix" && find . ! -type d | sort)
[[ $left == $'./bin/other\n./share/doc/other/README' ]] ||
  fail "after uninstall.cmake the prefix holds: $left"
[[ ! -e $prefix/lib/muxaphon && ! -e $prefix/share/doc/muxaphon ]] ||
  fail "uninstall.cmake left the program's own directories behind"
[[ -d $prefix/bin && -d $prefix/share/doc ]] || fail "uninstall.cmake removed the prefix's shared directories"
note "uninstall.cmake took $(grep -c '^-- Removed /' "$work/uninstall.log") files away and left the others"

# A file it cannot remove (immutable, where root and the file system allow that) is named, and
# the run fails rather than counting it removed.
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install --prefix $prefix failed"
if command -v chattr >/dev/null && chattr +i "$prefix/bin/muxaphon" 2>/dev/null; then
  immutable=$prefix/bin/muxaphon
  status=0
  cmake -DPREFIX="$prefix" -P "$build/uninstall.cmake" >"$work/uninstall.log" 2>&1 || status=$?
  [[ $status -ne 0 ]] && grep -qx " *$prefix/bin/muxaphon" "$work/uninstall.log" ||
    fail "uninstall.cmake, unable to remove $prefix/bin/muxaphon, ended with $status: $(cat "$work/uninstall.log")"
  ! grep -qxF -- "-- Removed $prefix/bin/muxaphon" "$work/uninstall.log" ||
    fail "uninstall.cmake says it removed $prefix/bin/muxaphon, which is still there"
  chattr -i "$immutable"
  immutable=""
  note "uninstall.cmake names a file it cannot remove and fails"
fi

# A prefix with the Debian package in it: nothing is removed.
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install --prefix $prefix failed"
printf 'changelog\n' | gzip -9n >"$prefix/share/doc/muxaphon/changelog.Debian.gz"
status=0
cmake -DPREFIX="$prefix" -P "$build/uninstall.cmake" >"$work/uninstall.log" 2>&1 || status=$?
[[ $status -ne 0 ]] || fail "uninstall.cmake removed files of a prefix holding the Debian package"
grep -q 'apt remove muxaphon' "$work/uninstall.log" || fail "the refusal does not say what to do: $(cat "$work/uninstall.log")"
[[ -x $prefix/bin/muxaphon ]] || fail "the refused uninstall removed $prefix/bin/muxaphon"
note "uninstall.cmake refuses a prefix that holds the Debian package"
