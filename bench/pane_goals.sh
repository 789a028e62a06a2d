#!/usr/bin/env bash
# The pane fills' goals from bench_inibox: the Applications list filled in
# profile order and sorted with 10,000 applications and with 32,767 (the
# most a list holds), and the largest value dumped into the value pane.
# One "goal:" line each: the figure, the goal and whether it is met.
#   bench/pane_goals.sh [build directory, default build]
set -euo pipefail
build=${1:-build}
bench="$build/bench/bench_inibox"
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 1; }
"$bench" --benchmark_format=json --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '
    /"name":/ { gsub(/[",]/, "", $2); name = $2 }
    /"real_time":/ { gsub(/,/, "", $2); if (name ~ /_median$/) ms[name] = $2 }
    function line(what, figure, limit) {
      printf "goal: %-36s %8.1f  (at most %s)  %s\n", what, figure, limit, figure + 0 <= limit ? "met" : "NOT met"
    }
    END {
      line("10,000 applications listed, ms", ms["BM_FillApplications/alpha:0/apps:10000_median"], 20)
      line("10,000 applications sorted, ms", ms["BM_FillApplications/alpha:1/apps:10000_median"], 20)
      # 100,000 names do not fit a list (32,767 at most): the figure is
      # the fullest list, held to the 100,000 goal scaled down.
      line("32,767 applications listed, ms", ms["BM_FillApplications/alpha:0/apps:32767_median"], 65)
      line("32,767 applications sorted, ms", ms["BM_FillApplications/alpha:1/apps:32767_median"], 65)
      line("largest value dumped, ms", ms["BM_ShowLargestValue_median"], 5)
    }'
