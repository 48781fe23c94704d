#!/usr/bin/env bash
# Runs a checker and fails when it fails or has anything at all to say: some validators print a
# fault and still exit with 0.
set -uo pipefail
output=$("$@" 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ -n "$output" ]; then
  printf '%s\n' "$output"
  echo "FAILED (exit $status): $*" >&2
  exit 1
fi
echo "$1: nothing to report"
