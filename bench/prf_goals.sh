#!/usr/bin/env bash
# The profile engine's goals from bench_prf: open and read of every value
# against the plain read of the file (2 MB and 20 MB), the open of a
# one-key profile, and single-key writes into a 1 MB profile. One "goal:"
# line each: the figure, the goal and whether it is met.
#   bench/prf_goals.sh [build directory, default build]
set -euo pipefail
build=${1:-build}
bench="$build/bench/bench_prf"
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 1; }
# The open takes microseconds, so the load of a busy machine shows in one
# run: its figure is the median of five.
open_us=$("$bench" --benchmark_filter='OpenOneKeyProfile$' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
  awk '/"name":/ { median = ($2 ~ /_median/) } median && /"open_us":/ { gsub(/,/, "", $2); printf "%.3f", $2 * 1e6 }')
# The reads' ratios vary with the load as well (the plain read the most):
# the median of five each.
read_ratio() {
  "$bench" --benchmark_filter="ReadWholeProfile/$1\$" --benchmark_repetitions=5 \
      --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
    awk '/"name":/ { median = ($2 ~ /_median/) } median && /"ratio":/ { gsub(/,/, "", $2); printf "%.3f", $2 }'
}
read2=$(read_ratio 10000)
read20=$(read_ratio 100000)
"$bench" --benchmark_filter='SingleWritesInto1MB' --benchmark_format=json \
    2>/dev/null |
  awk -v open="$open_us" -v read2="$read2" -v read20="$read20" '
    /"writes_per_s":/ { gsub(/,/, "", $2); writes = $2 }
    function line(what, figure, limit, atMost) {
      met = atMost ? (figure <= limit) : (figure >= limit)
      printf "goal: %-36s %8.1f  (%s %s)  %s\n", what, figure, atMost ? "at most" : "at least", limit, met ? "met" : "NOT met"
    }
    END {
      line("engine read 2 MB, x plain read", read2, 3, 1)
      line("engine read 20 MB, x plain read", read20, 2, 1)
      line("one-key profile open, us", open, 20, 1)
      line("single-key writes into 1 MB, per s", writes, 50000, 0)
    }'
