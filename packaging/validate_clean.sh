#!/usr/bin/env bash
# Runs a validator and passes only when it succeeds without a word: hints and
# notes count as failures. Exits 77 (skipped) when the validator is missing.
# Usage: validate_clean.sh VALIDATOR [ARGUMENTS...]
set -uo pipefail
command -v "$1" >/dev/null || { echo "$1 is not installed: skipped"; exit 77; }
output=$("$@" 2>&1)
status=$?
echo "$output"
[ "$status" -eq 0 ] || { echo "FAIL: $1 exit code $status"; exit 1; }
# appstreamcli ends even a clean run with its verdict line.
remarks=$(grep -v -e '^$' -e '^✔ Validation was successful\.\?$' <<<"$output")
[ -z "$remarks" ] || { echo "FAIL: $1 has remarks"; exit 1; }
