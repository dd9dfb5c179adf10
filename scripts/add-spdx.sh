#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts an "SPDX-License-Identifier: MIT" line at the top of the project's source files that lack
# one: C and C++ sources and headers, resource scripts, CMake files, shell and Python scripts
# (also those without an extension that start with a shell or Python #! line), and the .in
# templates the build configures. A #! line stays first; the identifier goes right below it.
# Running it again changes nothing. The build trees, git's own files and the fuzz corpus
# (inputs, not sources) are left alone.
#   scripts/add-spdx.sh [PATH...]    default: the whole tree
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
id="SPDX-License-Identifier: MIT"

# The comment leader a file takes, or nothing for a file this script does not cover.
leader() {  # leader PATH
  local name=${1##*/} first
  case $name in
    *.in) name=${name%.in} ;;   # a template takes the comments of what it becomes
  esac
  case $name in
    *.cpp | *.h | *.c | *.rc) printf '//' ;;
    *.cmake | CMakeLists.txt | *.sh | *.py | *.rules) printf '#' ;;
    *)
      # Scripts without an extension, and templates of them (postinst.in): by their #! line.
      IFS= read -r first <"$1" || true
      case $first in
        '#!'*sh* | '#!'*python*) printf '#' ;;
      esac ;;
  esac
}

add_id() {  # add_id PATH LEADER
  local file=$1 lead=$2 tmp
  # Already there within the first lines (below a #! line or a file comment): nothing to do.
  head -n 5 "$file" | grep -qF "$id" && return 0
  tmp=$(mktemp "$file.spdx.XXXXXX")
  # Lines that must stay on top: a #! line, and a Python coding line right below it.
  local keep=0
  if head -n 1 "$file" | grep -q '^#!'; then
    keep=1
    sed -n 2p "$file" | grep -q '^#.*coding[:=]' && keep=2
  elif head -n 1 "$file" | grep -q '^#.*coding[:=]'; then
    keep=1
  fi
  {
    head -n "$keep" "$file"
    printf '%s %s\n' "$lead" "$id"
    tail -n +"$((keep + 1))" "$file"
  } >"$tmp"
  chmod --reference="$file" "$tmp"
  mv "$tmp" "$file"
  printf 'added: %s\n' "${file#"$root"/}"
}

paths=()
for path in "$@"; do paths+=("$(realpath "$path")"); done
[[ ${#paths[@]} -gt 0 ]] || paths=("$root")
while IFS= read -r -d '' file; do
  lead=$(leader "$file")
  [[ -n $lead ]] && add_id "$file" "$lead"
done < <(find "${paths[@]}" \
  \( -name .git -o -path "$root/build" -o -path "$root/build-*" -o -path "$root/fuzz/corpus" \) -prune -o \
  -type f -size +0 -print0 | sort -z)
