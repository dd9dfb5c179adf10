#!/bb/busybox sh
# SPDX-License-Identifier: MIT
# The bed guest's init: mount what the host shares (its /usr read-only, its /etc read-only under
# a writable layer in memory, the source tree read-only, the build tree), then hand over to
# the step loop of the source tree. The kernel command line names the trees: mx.source=,
# mx.build=, mx.work=.
/bb/busybox --install -s /bb
export PATH=/bb
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
ln -s /proc/self/fd /dev/fd
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mount -t securityfs securityfs /sys/kernel/security

say() { echo "mx-bed: $*" >/dev/console; }
die() { say "init failed: $*"; poweroff -f; }

# load NAME: insmod NAME and what it needs, in order (the list make-initramfs.sh wrote).
load() {
  files=$(sed -n "s/^$1 //p" /modules/list)
  [ -n "$files" ] || { say "no module $1 in the initramfs"; return 1; }
  for f in $files; do
    m=${f%.ko*}
    [ -d "/sys/module/$(echo "$m" | tr - _)" ] || insmod "/modules/$f" || return 1
  done
}
for m in virtio_pci 9pnet_virtio 9p overlay; do load $m || die "cannot load $m"; done

for arg in $(cat /proc/cmdline); do
  case $arg in
    mx.source=*) source=${arg#*=} ;;
    mx.build=*) build=${arg#*=} ;;
    mx.work=*) work=${arg#*=} ;;
  esac
done
[ -n "$source" ] && [ -n "$build" ] && [ -n "$work" ] || die "mx.source, mx.build, mx.work missing"

share() {  # share TAG DIR OPTIONS
  mkdir -p "$2" && mount -t 9p -o "trans=virtio,version=9p2000.L,msize=262144,$3" "$1" "$2" || die "cannot mount $1 on $2"
}
share usr /usr ro
mkdir -p /run/etc/lower /run/etc/upper /run/etc/work
share etc /run/etc/lower ro
mount -t overlay overlay -o lowerdir=/run/etc/lower,upperdir=/run/etc/upper,workdir=/run/etc/work /etc ||
  die "cannot lay a writable layer over /etc"
share source "$source" ro
share build "$build" rw
export PATH=/usr/sbin:/usr/bin:/bb
say "up"
exec /usr/bin/bash "$source/tests/vm/guest-steps.sh" "$work"
