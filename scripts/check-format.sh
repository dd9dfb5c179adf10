#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every tracked C and C++ file is laid out as .clang-format says (hand-laid tables
# fence themselves with "// clang-format off" ... "on"). Usage: check-format.sh [SOURCE_DIR]
# [CLANG_FORMAT]. Exit 0 when all are formatted, 1 naming the files that are not, 77 (skipped)
# when clang-format or the git checkout is missing.
set -u
source_dir=${1:-$(dirname "$0")/..}
clang_format=${2:-clang-format}
cd "$source_dir" || exit 1
if ! command -v "$clang_format" >/dev/null; then
  echo "check-format: $clang_format is not installed (apt-get install clang-format)" >&2
  exit 77
fi
if ! files=$(git ls-files -- '*.c' '*.cpp' '*.h' 2>/dev/null) || [ -z "$files" ]; then
  echo "check-format: $PWD is not a git checkout; nothing to check" >&2
  exit 77
fi
if ! output=$(printf '%s\n' "$files" | xargs -d '\n' "$clang_format" --dry-run -Werror 2>&1); then
  printf '%s\n' "$output" >&2
  echo "check-format: not formatted:" >&2
  printf '%s\n' "$output" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/  \1/p' | sort -u >&2
  echo "check-format: run clang-format -i on them, or fence a hand-laid table with // clang-format off ... on" >&2
  exit 1
fi
echo "check-format: $(printf '%s\n' "$files" | wc -l) files formatted as .clang-format says"
