#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bed's initramfs: busybox, the guest's init, and the kernel modules the guest loads (each
# with what it needs, in the order to load them, from the kernel package's modules.dep).
#   make-initramfs.sh KERNEL_TREE INIT OUTPUT MODULE...
set -euo pipefail

tree=$1 init=$2 out=$3
shift 3
fail() { printf 'make-initramfs.sh: %s\n' "$*" >&2; exit 1; }
busybox=$(command -v busybox) || fail "busybox is not installed (busybox-static, scripts/debian-test-packages.txt)"
file -L "$busybox" | grep -q 'statically linked' || fail "$busybox is not the static busybox (busybox-static)"
version=$(ls "$tree/lib/modules")
moddir=$tree/lib/modules/$version
[[ -r $moddir/modules.dep ]] || fail "no modules.dep in $moddir"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"   # the guest's / : every user walks through it
mkdir -p "$work"/{bb,modules,proc,sys,dev,run,tmp,mnt,usr,etc,root}
cp "$busybox" "$work/bb/busybox"
cp "$init" "$work/init"
cp "$(dirname "${BASH_SOURCE[0]}")/load-modules.sh" "$work/bb/load-modules"
chmod 0755 "$work/init" "$work/bb/load-modules"
# The kernel's configuration where Debian installs it, for what reads it (strict I/O memory).
mkdir "$work/boot"
cp "$tree/boot/config-$version" "$work/boot/"
# The host's /usr comes over 9p; the root links to it as a merged-/usr Debian does.
for d in bin sbin lib lib64; do ln -s "usr/$d" "$work/$d"; done

# deps_of NAME: the module files NAME needs, depth first, then NAME's own.
declare -A seen=()
order=()
deps_of() {
  local file=$1 line dep
  [[ -n ${seen[$file]:-} ]] && return 0
  seen[$file]=1
  line=$(grep -m1 "^$file:" "$moddir/modules.dep") || fail "$file is not in modules.dep"
  for dep in ${line#*:}; do deps_of "$dep"; done
  order+=("$file")
}
for name in "$@"; do
  file=$(grep -m1 -E "/${name//_/[-_]}\.ko(\.xz)?:" "$moddir/modules.dep" | cut -d: -f1) ||
    fail "no module $name in $moddir"
  order=()
  deps_of "$file"
  line=$name
  for f in "${order[@]}"; do
    cp -n "$moddir/$f" "$work/modules/"
    line+=" ${f##*/}"
  done
  printf '%s\n' "$line" >>"$work/modules/list"
done
[[ -s $work/modules/list ]] || : >"$work/modules/list"

(cd "$work" && find . | sort | "$busybox" cpio -o -H newc -R 0:0 2>/dev/null | gzip -1) >"$out.tmp" ||
  fail "cannot write $out"
mv "$out.tmp" "$out"
