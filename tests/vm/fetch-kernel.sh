#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian 12's own kernel for the test bed: the package linux-image-amd64 depends on (the
# versioned linux-image-6.1.0-N-amd64), fetched with apt-get download and unpacked with dpkg -x
# into DIR, never installed. A kernel unpacked before is used again. Prints the unpacked tree.
# Exit status 77 when the package cannot be had (no package lists, no network).
#   fetch-kernel.sh DIR
set -euo pipefail

dir=$1
fail() { printf 'fetch-kernel.sh: %s\n' "$*" >&2; exit 1; }
unavailable() { printf 'SKIP: %s\n' "$*"; exit 77; }

command -v apt-get >/dev/null && command -v dpkg >/dev/null || unavailable "no apt-get or dpkg on this machine"
versioned() { apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -1; }
package=$(versioned)
# A machine whose package lists were cleaned (a CI image) learns them again, when it may.
if [[ -z $package && $(id -u) -eq 0 ]]; then
  for _ in 1 2 3 4 5 6; do
    apt-get update -qq >/dev/null 2>&1 && break
    sleep 10   # another apt run holds the lists' lock
  done
  package=$(versioned)
fi
[[ -n $package ]] || unavailable "apt knows no linux-image-amd64 (no package lists, and apt-get update failed or needs root)"
tree=$dir/$package
if [[ ! -e $tree/.unpacked ]]; then
  mkdir -p "$dir"
  rm -rf "$dir"/linux-image-*   # an older kernel unpacked before, and any half-done download
  # Into a directory of our own, downloaded as the caller (apt's sandbox user cannot write it).
  (cd "$dir" && apt-get -q -o APT::Sandbox::User="$(id -un)" download "$package" >download.log 2>&1) ||
    unavailable "apt-get download $package failed: $(tail -2 "$dir/download.log")"
  dpkg -x "$dir/$package"_*.deb "$tree" || fail "dpkg -x of $package failed"
  rm -f "$dir"/*.deb
  version=$(ls "$tree/lib/modules")
  [[ -r $tree/boot/vmlinuz-$version ]] || fail "$package holds no /boot/vmlinuz-$version"
  # The package leaves the module index to depmod on the installed machine; busybox has one.
  busybox depmod -b "$tree" "$version" || fail "busybox depmod failed for $tree"
  touch "$tree/.unpacked"
fi
printf '%s\n' "$tree"
