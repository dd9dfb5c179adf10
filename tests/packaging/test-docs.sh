#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages format without a single groff warning and render with man; the desktop
# entry passes desktop-file-validate.
#   test-docs.sh DESKTOP_FILE MAN_PAGE...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

desktop=$1
shift
need_tools groff man desktop-file-validate
for page in "$@"; do
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff fails on $page: $warnings"
  [[ -z $warnings ]] || fail "groff warns about $page:
$warnings"
  rendered=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man -l fails on $page"
  for section in NAME SYNOPSIS DESCRIPTION; do
    grep -q "^$section" <<<"$rendered" || fail "$page has no $section section"
  done
  note "$page formats cleanly"
done
desktop-file-validate "$desktop" || fail "desktop-file-validate finds fault with $desktop"
note "$desktop is valid"
