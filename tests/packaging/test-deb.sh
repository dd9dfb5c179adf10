#!/usr/bin/env bash
# The Debian package as a user meets it: build it with cpack, install it into this machine with
# dpkg, check what it put in place (programs, manual pages, desktop entry, icons, udev rule),
# run the installed `muxaphon 1` on a virtual card as a non-root member of the card group,
# then remove the package and check that none of its files is left and that the card's files
# got their root-only modes back.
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
need_tools cpack dpkg dpkg-deb dpkg-shlibdeps setpriv man groff od dd
[[ -x $build/bin/muxaphon && -x $build/bin/muxaphon-vcard ]] ||
  skip "muxaphon and muxaphon-vcard are not built in $build/bin yet"
[[ -f $build/CPackConfig.cmake ]] || fail "no CPack configuration in $build"
gid=$(group_id "$group")

installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; }
known() { dpkg-query -W "$package" >/dev/null 2>&1; }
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
  dpkg --purge "$package" >/dev/null
fi
rm -f "$marker"

work=$(mktemp -d)
cleanup() {
  if [[ -e $marker ]] && known; then dpkg --purge "$package" >/dev/null 2>&1 || true; fi
  rm -f "$marker"
  rm -rf "$work"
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
[[ -z $(dpkg-deb -f "$deb" Conffiles) ]] || fail "the package declares conffiles"

# Install it.
touch "$marker"
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i failed: $(cat "$work/dpkg.log")"
dpkg -L "$package" | grep -v '^/\.$' >"$work/paths"
while IFS= read -r f; do if [[ ! -d $f ]]; then printf '%s\n' "$f"; fi; done <"$work/paths" >"$work/files"
note "installed $(wc -l <"$work/files") files"

# What a user finds.
for f in /usr/bin/muxaphon /usr/bin/muxaphon-vcard; do
  [[ -x $f ]] || fail "$f is not installed"
done
rules=/usr/lib/udev/rules.d/70-muxaphon.rules
[[ -f $rules ]] || fail "$rules is not installed"
for page in muxaphon muxaphon-vcard; do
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

# Remove it. The removal script takes the card group's access back (here on the virtual card).
MUXAPHON_SYSROOT=$sysroot dpkg -r "$package" >"$work/dpkg.log" 2>&1 || fail "dpkg -r failed: $(cat "$work/dpkg.log")"
! installed || fail "the package is still installed after dpkg -r"
left=$(existing "$work/files")
[[ -z $left ]] || fail "files left after dpkg -r: $left"
[[ $(mode_of "$dev/config") == "644 root:root" && $(mode_of "$dev/resource0") == "600 root:root" ]] ||
  fail "after dpkg -r the card files are config $(mode_of "$dev/config"), resource0 $(mode_of "$dev/resource0")"
note "dpkg -r removed every file and gave the card back to root"

# Without conffiles, only the removal script keeps dpkg's record of the package; purge drops it.
dpkg --purge "$package" >"$work/dpkg.log" 2>&1 || fail "dpkg --purge failed: $(cat "$work/dpkg.log")"
status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
[[ -z $status || $status == not-installed ]] || fail "dpkg still knows the package as $status after purging"
rm -f "$marker"
