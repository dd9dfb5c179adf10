#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as a user meets it: build it with cpack, check it with lintian (no error,
# no warning), install it into this machine with apt-get, check what it put in place (programs
# hardened as Debian expects, manual pages, desktop entry, icons, udev rule, the systemd user
# unit installed but not enabled, copyright and changelog, the card group), run the installed
# `muxaphon 1` on a virtual card as a non-root member of the card group, then remove the
# package and check that none of its files is left, that the card's files got their root-only
# modes back (on a virtual card standing in for /sys in a private mount namespace, with a
# hostile MUXAPHON_SYSROOT that the removal script must ignore), and that the group stays.
#
# apt-get waits for the package manager's lock ($LOCK_WAIT seconds) when another process
# holds it.
#
# Safe to rerun: a muxaphon package that this test did not install is left alone (the test
# skips); one that an interrupted run left behind is purged first.
#   test-deb.sh BUILD_DIR GROUP VERSION
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build=$(readlink -f "$1") group=$2 project_version=$3
package=muxaphon
marker=/var/tmp/muxaphon-test-deb.installed   # says: the installed package is this test's

need_root
hold_machine_lock
need_tools cpack apt-get dpkg dpkg-deb dpkg-shlibdeps setpriv man groff od dd lintian hardening-check
[[ -x $build/bin/muxaphon && -x $build/bin/muxaphon-vcard ]] ||
  skip "muxaphon and muxaphon-vcard are not built in $build/bin yet"
[[ -f $build/CPackConfig.cmake ]] || fail "no CPack configuration in $build"

installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; }
# dpkg still has the package's files or scripts (installed, half-way, or config-files left).
known() {
  local state
  state=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) || return 1
  [[ -n $state && $state != not-installed ]]
}
existing() {  # FILE_LIST: those of the listed paths that are still there
  local f
  while IFS= read -r f; do
    if [[ -e $f || -L $f ]]; then printf '%s\n' "$f"; fi
  done <"$1"
}
if installed && [[ ! -e $marker ]]; then
  skip "a $package package is installed on this machine; not replacing it"
fi
if [[ -e $marker ]] && known; then
  note "purging the package an interrupted run left behind"
  apt_get purge "$package" >/dev/null
fi
rm -f "$marker"

# The group the package creates; a group this test's package made is removed again at the end.
group_existed=false
if getent group "$group" >/dev/null; then group_existed=true; fi

work=$(mktemp -d)
cleanup() {
  if [[ -e $marker ]] && known; then apt_get purge "$package" >/dev/null 2>&1 || true; fi
  rm -f "$marker"
  rm -rf "$work"
  if ! $group_existed && getent group "$group" >/dev/null; then groupdel "$group" || true; fi
}
trap cleanup EXIT
chmod 0755 "$work"

# Build the package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -20 "$work/cpack.log")"
deb=$(find "$work/cpack" -maxdepth 1 -name "${package}_*.deb")
[[ -n $deb && $(wc -l <<<"$deb") -eq 1 ]] || fail "cpack made no single ${package}_*.deb: $deb"
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
note "built ${deb##*/} (version $version; depends: $depends)"
[[ $version == "$project_version-"* ]] ||
  fail "package version $version is not the project's"
# fonts-dejavu-core is declared; libc6 comes from dpkg-shlibdeps, so it shows that ran.
for dep in fonts-dejavu-core libc6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$dep" ||
    fail "the package does not depend on $dep: $depends"
done
dpkg-deb -c "$deb" >"$work/contents"
! grep -q '/usr/local/' "$work/contents" || fail "the package puts files under /usr/local"
# The package's own files, which a source install leaves out.
for f in ./usr/share/lintian/overrides/$package ./usr/share/doc/$package/changelog.Debian.gz; do
  grep -q " $f\$" "$work/contents" || fail "the package lacks $f"
done
[[ -z $(dpkg-deb -f "$deb" Conffiles) ]] || fail "the package declares conffiles"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer != *@localhost* ]] || fail "the maintainer's address is at localhost: $maintainer"

# Debian's own checks: no error and no warning (informational tags are listed, not failed).
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian finds fault with ${deb##*/}:
$(cat "$work/lintian.log")"
note "lintian: no error, no warning$(grep -c '^[IP]:' "$work/lintian.log" | sed 's/^0$//; s/^[0-9][0-9]*$/ (& informational tags)/')"

# Install it.
touch "$marker"
apt_get install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  fail "apt-get install failed: $(cat "$work/apt.log")"
dpkg -L "$package" | grep -v '^/\.$' >"$work/paths"
while IFS= read -r f; do if [[ ! -d $f ]]; then printf '%s\n' "$f"; fi; done <"$work/paths" >"$work/files"
note "installed $(wc -l <"$work/files") files"

# What a user finds.
for f in /usr/bin/muxaphon /usr/bin/muxaphon-vcard; do
  [[ -x $f ]] || fail "$f is not installed"
done
# Every program and module: PIE, stack protector, fortified calls, full RELRO, bound at load,
# and control flow protection (x86 CET) where the toolchain can give it: a program shows it only
# when every object linked in carries the property, and Debian 12's own start files (Scrt1.o,
# crti.o) do not, so there no program can (not /usr/bin/apt either). Whether it can is tried on
# an empty program.
hardening_opts=()
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
if ! { cc -fcf-protection "$work/empty.c" -o "$work/empty" 2>/dev/null &&
       readelf -n "$work/empty" | grep -q 'x86 feature: IBT, SHSTK'; }; then
  hardening_opts=(--nocfprotection)
  note "this toolchain links no program with control flow protection: hardening-check leaves it out"
  # The code itself still marks its indirect branch targets where the compiler can (-fcf-protection).
  if cc -fcf-protection -c "$work/empty.c" -o "$work/empty.o" 2>/dev/null && command -v objdump >/dev/null; then
    for f in /usr/bin/muxaphon*; do
      objdump -d "$f" | grep -c endbr64 >/dev/null || fail "$f marks no branch target (endbr64): built without -fcf-protection"
    done
    note "the programs' code marks its branch targets (endbr64) all the same"
  fi
fi
shopt -s nullglob
for f in /usr/bin/muxaphon* /usr/lib/muxaphon/*.so; do
  hardening-check "${hardening_opts[@]}" "$f" >"$work/hardening.log" 2>&1 ||
    fail "hardening-check fails on $f:
$(cat "$work/hardening.log")"
  note "hardening-check passes on $f"
done
shopt -u nullglob
for f in copyright changelog.Debian.gz; do
  [[ -f /usr/share/doc/$package/$f ]] || fail "/usr/share/doc/$package/$f is not installed"
done
head -n 1 /usr/share/doc/$package/copyright | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
zcat /usr/share/doc/$package/changelog.Debian.gz | head -n 1 | grep -q "^$package ($version) " ||
  fail "the changelog's first entry is not version $version"

# The card group: created by postinst as a system group.
entry=$(getent group "$group") || fail "the package did not create group $group"
gid=$(cut -d: -f3 <<<"$entry")
$group_existed || [[ $gid -lt 1000 ]] || fail "group $group is no system group (gid $gid)"
note "group $group is there (gid $gid)"

# The systemd user unit: installed, not enabled for anyone.
unit=/usr/lib/systemd/user/muxaphon.service
[[ -f $unit ]] || fail "$unit is not installed"
grep -qx 'Type=oneshot' "$unit" && grep -qx 'ExecStart=muxaphon 1' "$unit" ||
  fail "$unit does not run muxaphon 1 once"
enabled=$(find /etc/systemd/user /usr/lib/systemd/user -path '*.wants/muxaphon.service' 2>/dev/null)
[[ -z $enabled ]] || fail "the package enabled the user unit: $enabled"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify finds fault with $unit: $(cat "$work/verify.log")"
fi
rules=/usr/lib/udev/rules.d/70-muxaphon.rules
[[ -f $rules ]] || fail "$rules is not installed"
# Every program has its manual page (muxaphon, muxaphon-vcard, and the others installed beside).
for page in $(cd /usr/bin && ls muxaphon*); do
  path=$(man -w "$page" 2>/dev/null) || fail "man finds no page $page"
  [[ $path == /usr/share/man/man1/$page.1.gz ]] || fail "man finds $page at $path"
  warnings=$(zcat "$path" | groff -man -ww -z 2>&1) || fail "groff fails on $path: $warnings"
  [[ -z $warnings ]] || fail "groff warns about $path: $warnings"
  MANWIDTH=80 man -l "$path" 2>/dev/null | grep -q '^NAME' || fail "man -l does not render $path"
done
desktop=/usr/share/applications/muxaphon.desktop
[[ -f $desktop ]] || fail "$desktop is not installed"
grep -qx 'Exec=muxaphon' "$desktop" || fail "$desktop does not start the dialog"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate finds fault with $desktop"
fi
for size in 16x16 32x32; do
  icon=/usr/share/icons/hicolor/$size/apps/muxaphon.png
  if [[ -d $(dirname "${BASH_SOURCE[0]}")/../../packaging/icons/$size ]]; then
    [[ -f $icon ]] || fail "$icon is not installed"
  fi
done

# The window backend, a module the program loads from /usr/lib/muxaphon: all its libraries
# resolve, and the package depends on FLTK for it.
shopt -s nullglob
modules=(/usr/lib/muxaphon/*.so)
shopt -u nullglob
for module in "${modules[@]}"; do
  ! ldd "$module" | grep -q 'not found' || fail "$module has unresolved libraries: $(ldd "$module")"
  grep -q 'libfltk' <<<"$depends" || fail "the package has $module but no FLTK dependency: $depends"
done

# The installed program, as a non-root user of the card group, on a virtual card that the
# installed rule's commands have opened to that group.
sysroot=$work/card config=$work/config home=$work/home
/usr/bin/muxaphon-vcard create "$sysroot" 878 >/dev/null
chmod -R a+rX "$sysroot"
dev=$(card_device "$sysroot")
apply_rule_commands "$rules" "$sysroot" "$dev"
[[ $(mode_of "$dev/config") == "664 root:$group" && $(mode_of "$dev/resource0") == "660 root:$group" ]] ||
  fail "the installed rule leaves config $(mode_of "$dev/config"), resource0 $(mode_of "$dev/resource0")"
write_settings "$config"
reg_write_zero "$dev" $REG_INPUT_FORMAT $REG_GPIO_OUT_EN $REG_GPIO_DATA
uid=$(spare_id)
mkdir -p "$home"
chown "$uid:$uid" "$home"
status=0
run_as "$uid" "$gid" "$home" "$sysroot" "$config" muxaphon 1 >"$work/out" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "installed muxaphon 1 as uid $uid in group $group ended with $status: $(cat "$work/out")"
expect_switched_on "$dev" "installed muxaphon 1 as uid $uid"
note "installed muxaphon 1 switched the virtual card as uid $uid"

# Remove it. The removal script takes the card group's access back from the cards in /sys: here
# the virtual card stands in for them. A hostile caller's MUXAPHON_SYSROOT, whose card's config
# links to another user's file, is ignored: that file keeps its owner and mode.
hostile=$work/hostile
/usr/bin/muxaphon-vcard create "$hostile" 878 >/dev/null
hostile_dev=$(card_device "$hostile")
printf 'not yours\n' >"$work/victim"
chown "$uid:$uid" "$work/victim"
chmod 0600 "$work/victim"
rm "$hostile_dev/config"
ln -s "$work/victim" "$hostile_dev/config"
if can_overlay_sysfs; then
  in_sysfs_overlay "$sysroot/sys/bus/pci/devices" env MUXAPHON_SYSROOT="$hostile" \
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT -y -q remove "$package" \
    >"$work/apt.log" 2>&1 ||
    fail "apt-get remove failed: $(cat "$work/apt.log")"
  [[ $(mode_of "$dev/config") == "644 root:root" && $(mode_of "$dev/resource0") == "600 root:root" ]] ||
    fail "after removal the card files are config $(mode_of "$dev/config"), resource0 $(mode_of "$dev/resource0")"
  note "removal gave the card (standing in for /sys) back to root"
else
  MUXAPHON_SYSROOT=$hostile apt_get remove "$package" >"$work/apt.log" 2>&1 ||
    fail "apt-get remove failed: $(cat "$work/apt.log")"
  note "no private mount namespace here: the card's modes after removal are not checked"
fi
[[ $(stat -c '%u:%g %a' "$work/victim") == "$uid:$uid 600" ]] ||
  fail "removal with MUXAPHON_SYSROOT set changed the file its card's config links to: $(stat -c '%u:%g %a' "$work/victim")"
! installed || fail "the package is still installed after apt-get remove"
left=$(existing "$work/files")
[[ -z $left ]] || fail "files left after apt-get remove: $left"
getent group "$group" >/dev/null || fail "removal deleted group $group"
note "removal took every file away, ignored MUXAPHON_SYSROOT, kept group $group"

# Without conffiles, only the removal script keeps dpkg's record of the package; purge drops it.
apt_get purge "$package" >"$work/apt.log" 2>&1 || fail "apt-get purge failed: $(cat "$work/apt.log")"
status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
[[ -z $status || $status == not-installed ]] || fail "dpkg still knows the package as $status after purging"
getent group "$group" >/dev/null || fail "purge deleted group $group"
note "purge dropped the package and kept group $group"
rm -f "$marker"
