#!/bin/sh
# Replays the seeds of a fuzz target, then fuzzes it for VORN_FUZZ_SECONDS
# (30 by default). A crash, a leak, a sanitizer report or an input that
# takes a minute (a machine under load stalls for seconds) fails; the input
# that caused it is left in the work folder.
set -eu
fuzzer=$1
seeds=$2
work=$3
rm -rf "$work"
mkdir -p "$work/corpus"
exec "$fuzzer" -max_total_time="${VORN_FUZZ_SECONDS:-30}" -timeout=60 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds"
