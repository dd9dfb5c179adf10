#!/bb/busybox sh
# SPDX-License-Identifier: MIT
# In the bed guest: load each named kernel module with what it needs, in the order
# make-initramfs.sh listed in /modules/list; a module already loaded is left as it is.
# MODULE_OPTIONS, when set, are given to the named modules themselves (bttv's card=10 tuner=5).
#   [MODULE_OPTIONS=...] load-modules NAME...
for name in "$@"; do
  files=$(sed -n "s/^$name //p" /modules/list)
  [ -n "$files" ] || { echo "load-modules: no module $name in the initramfs" >&2; exit 1; }
  for f in $files; do
    m=$(echo "${f%.ko*}" | tr - _)
    options=
    [ "$m" = "$(echo "$name" | tr - _)" ] && options=$MODULE_OPTIONS
    # shellcheck disable=SC2086 # the options are words of their own
    [ -d "/sys/module/$m" ] || insmod "/modules/$f" $options || exit 1
  done
done
