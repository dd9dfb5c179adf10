#!/bb/busybox sh
# SPDX-License-Identifier: MIT
# In the bed guest: load each named kernel module with what it needs, in the order
# make-initramfs.sh listed in /modules/list; a module already loaded is left as it is.
#   load-modules NAME...
for name in "$@"; do
  files=$(sed -n "s/^$name //p" /modules/list)
  [ -n "$files" ] || { echo "load-modules: no module $name in the initramfs" >&2; exit 1; }
  for f in $files; do
    m=$(echo "${f%.ko*}" | tr - _)
    [ -d "/sys/module/$m" ] || insmod "/modules/$f" || exit 1
  done
done
