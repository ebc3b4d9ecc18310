#!/bin/sh
# Replays the seeds of a fuzz target, then fuzzes it for the seconds given
# after the work folder, or for VORN_FUZZ_SECONDS (30 by default), whichever
# is less. A crash, a leak, a sanitizer report or an input that takes a
# minute (a machine under load stalls for seconds) fails; the input that
# caused it is left in the work folder.
set -eu
fuzzer=$1
seeds=$2
work=$3
common=${VORN_FUZZ_SECONDS:-30}
seconds=${4:-$common}
if [ "$common" -lt "$seconds" ]; then
  seconds=$common
fi
rm -rf "$work"
mkdir -p "$work/corpus"
exec "$fuzzer" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds"
