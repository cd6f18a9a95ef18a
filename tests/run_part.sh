#!/usr/bin/env bash
# Runs share k of n of a Qt Test program: its k-th test function and every n-th after it, in the
# order the program declares them, so functions added later are run without being listed here.
#   run_part.sh <program> <k> <n>     (k from 1 to n)
set -euo pipefail
program=$1 k=$2 n=$3
mapfile -t all < <("$program" -functions | sed -n 's/()$//p')
[ "${#all[@]}" -gt 0 ] || { echo "run_part.sh: $program lists no test functions" >&2; exit 1; }
mine=()
for ((i = k - 1; i < ${#all[@]}; i += n)); do
  mine+=("${all[i]}")
done
[ "${#mine[@]}" -gt 0 ] || { echo "run_part.sh: share $k of $n of $program is empty" >&2; exit 1; }
exec "$program" "${mine[@]}"
