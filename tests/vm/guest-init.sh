#!/bb/busybox sh
# SPDX-License-Identifier: MIT
# The bed guest's init: mount what the host shares (its /usr read-only, its /etc read-only under
# a writable layer in memory, the source tree read-only, the build tree), then hand over to
# the step loop of the source tree. The kernel command line names the trees (mx.source=,
# mx.build=, mx.work=) and the card group (mx.group=).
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

/bb/load-modules virtio_pci 9pnet_virtio 9p overlay || die "cannot load the modules for 9p and overlay"

for arg in $(cat /proc/cmdline); do
  case $arg in
    mx.source=*) source=${arg#*=} ;;
    mx.build=*) build=${arg#*=} ;;
    mx.work=*) work=${arg#*=} ;;
    mx.group=*) group=${arg#*=} ;;
  esac
done
[ -n "$source" ] && [ -n "$build" ] && [ -n "$work" ] && [ -n "$group" ] ||
  die "mx.source, mx.build, mx.work or mx.group missing"
# What the steps' helpers need to know of the command line.
printf 'SOURCE=%s\nBUILD=%s\nGROUP=%s\n' "$source" "$build" "$group" >/run/bed.env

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
