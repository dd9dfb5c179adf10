#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages named in the given lists (one a line, # comments) that are not
# installed yet, with apt-get, as root or through sudo.
#   scripts/install-packages.sh LIST...
set -euo pipefail

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  # A package whose triggers are still pending (another dpkg run is busy with it) is installed.
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null |
    grep -qE "^install ok (installed|triggers-pending|triggers-awaited)$" || missing+=("$pkg")
done < <(cat "$@")
[[ ${#missing[@]} -eq 0 ]] && exit 0

printf 'installing %s\n' "${missing[*]}" >&2
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    printf 'missing packages %s: run as root or install sudo\n' "${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
# Packages of another architecture (wine32:i386, for the Windows build's tests) need it added to
# dpkg first; a fresh Debian 12 has only its own.
foreign=()
for pkg in "${missing[@]}"; do
  [[ $pkg == *:* ]] && foreign+=("${pkg##*:}")
done
for arch in $(printf '%s\n' "${foreign[@]}" | sort -u); do
  if [[ $arch != "$(dpkg --print-architecture)" ]] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    printf 'adding the %s architecture to dpkg\n' "$arch" >&2
    "${sudo[@]}" dpkg --add-architecture "$arch"
  fi
done
# Another apt or dpkg run (an unattended upgrade, a second checkout's tests) may hold the package
# manager's locks for a while: wait for them (up to 10 minutes) rather than fail. apt-get waits
# for dpkg's lock itself; for the package lists' lock, `update` is retried while it is held.
wait_s=600
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$wait_s)
deadline=$((SECONDS + wait_s))
until out=$("${apt[@]}" update -qq 2>&1); do
  if ! grep -q 'Could not get lock' <<<"$out" || ((SECONDS >= deadline)); then
    printf '%s\n' "$out" >&2
    exit 1
  fi
  sleep 5
done
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
