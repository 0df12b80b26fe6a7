#!/usr/bin/env bash
# Writes every export format with exchangesamples, checks that check.py fails on wrong values
# planted in a copy (--self-check), and opens each file in the programs a user would open it with
# (check.py). Exit 0: every program read back every value; 1: a value was lost or a
# program failed on a file; 77 (CTest's skip): nothing failed, but a program is missing (named in
# the output; scripts/install-deps.sh installs them).
#   tools/exchangecheck/check.sh <exchangesamples program> [grid rows]
set -uo pipefail
samples=${1:?usage: check.sh <exchangesamples program> [grid rows]}
work=$(mktemp -d "${TMPDIR:-/tmp}/exchangecheck.XXXXXX")
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3
[ -x "$py" ] || py=$(command -v python3) || { echo "SKIPPED: python3 is missing"; exit 77; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
"$samples" "$work/out" "${2:-1000}" || { echo "FAIL: exchangesamples did not write the files"; exit 1; }
# the checks themselves first: wrong values planted in a copy must each fail
"$py" "$(dirname "$0")/check.py" --self-check "$work/out" "$work/self" || { echo "FAIL: the checks passed a planted wrong value"; exit 1; }
"$py" "$(dirname "$0")/check.py" "$work/out" "$work"
