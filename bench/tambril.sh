#!/usr/bin/env bash
# Times the copy tool on a 2 MB profile of 10,000 keys and on a 20 MB one
# of 100,000 keys beside cp of the same file, and on a profile of one key
# (what any run costs): each command is timed on its own (nothing else
# inside the timed run), the commands take turns round by round, and the
# median and the minimum of the runs are printed, with the profile copy's
# peak memory beside the file's size. Lines beginning "goal:" state a goal,
# its figure and whether it is met.
#   bench/tambril.sh [build directory, default build] [runs, default 9]
set -euo pipefail
build=${1:-build}
runs=${2:-9}
tool="$(cd "$build" && pwd)/bin/tambril"
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-bench-tambril-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export USER_INI="$work/OS2.INI" SYSTEM_INI="$work/OS2SYS.INI" XDG_DATA_HOME="$work" OS2_VERSION=20.00
unset OS2_DRIVES

# $2 applications of $3 keys, each value 190 bytes: a packed layout-1 file.
make_input() {
  perl -e '
    my ($apps, $keys, $vlen) = ($ARGV[0], $ARGV[1], 190);
    my $body = ""; my $pos = 20;
    for my $a (0 .. $apps - 1) {
      my $an = sprintf("Application%03d", $a) . "\0";
      my $appAt = $pos;
      $pos += 20 + length($an);
      my $keyData = "";
      for my $k (0 .. $keys - 1) {
        my $kn = sprintf("Key%05d", $k) . "\0";
        my $v = substr(("v" x $vlen) . sprintf("%05d", $k), -$vlen);
        my $at = $pos; my $end = $at + 24 + length($kn) + $vlen;
        $keyData .= pack("VVvvVvvV", $k == $keys - 1 ? 0 : $end, 0, length($kn), length($kn), $at + 24,
                         $vlen, $vlen, $at + 24 + length($kn)) . $kn . $v;
        $pos = $end;
      }
      $body .= pack("VVVvvV", $a == $apps - 1 ? 0 : $pos, $appAt + 20 + length($an), 0, length($an),
                    length($an), $appAt + 20) . $an . $keyData;
    }
    print pack("VVVVV", 0xFFFFFFFF, 20, 20 + length($body), 0, 0) . $body;
  ' "$2" "$3" > "$1"
}

# Runs each of the named commands (shell functions) once per round, $runs
# rounds, each with a fresh output, so that a change in the machine's load
# falls on all of them alike; prints one line per command: the median and
# the minimum in microseconds. The times are the shell's own clock
# (microseconds since the epoch): reading it starts no process, so nothing
# but the command is timed.
rounds() {
  local -A times=()
  local c start end
  for ((i = 0; i < runs; i++)); do
    for c in "$@"; do
      rm -f out.ini
      start=${EPOCHREALTIME/[.,]/}
      "$c" >/dev/null
      end=${EPOCHREALTIME/[.,]/}
      times[$c]+="$((10#$end - 10#$start)) "
    done
  done
  for c in "$@"; do
    printf '%s\n' ${times[$c]} | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)], a[1]}'
  done
}
run_cp() { cp in.ini out.ini; }
run_fast() { "$tool" -Iin.ini -Oout.ini -T -Y; }
run_profile() { "$tool" -Iin.ini -Oout.ini -Y; }
ratio() { awk "BEGIN{printf \"%.1f\", $1/($2>0?$2:1)}"; }
goal() {  # name figure limit
  local met
  met=$(awk "BEGIN{print ($2 <= $3) ? \"met\" : \"NOT met\"}")
  printf 'goal: %-36s %8s  (at most %s)  %s\n' "$1" "$2" "$3" "$met"
}

printf '%-22s %12s %12s %8s\n' "copy" "median us" "min us" "x cp"
# What a run of the tool costs whatever it copies: its start, the opens and
# the closes of a profile of one key.
make_input in.ini 1 1
{ read -r one_med one_min; } < <(rounds run_profile)
printf '%-22s %12d %12d %8s\n' "profile copy 1 key" "$one_med" "$one_min" ""
for size in 2 20; do
  if [ "$size" = 2 ]; then make_input in.ini 100 100; else make_input in.ini 100 1000; fi
  { read -r cp_med cp_min; read -r fast_med fast_min; read -r prf_med prf_min; } < <(rounds run_cp run_fast run_profile)
  rm -f out.ini
  peak_kb=$( { /usr/bin/time -f '%M' "$tool" -Iin.ini -Oout.ini -Y >/dev/null; } 2>&1 | tail -n 1)
  bytes=$(stat -c %s in.ini)
  printf '%-22s %12d %12d %8s\n' "cp ${size} MB" "$cp_med" "$cp_min" "1.0"
  printf '%-22s %12d %12d %8s\n' "fast copy ${size} MB" "$fast_med" "$fast_min" "$(ratio "$fast_med" "$cp_med")"
  printf '%-22s %12d %12d %8s\n' "profile copy ${size} MB" "$prf_med" "$prf_min" "$(ratio "$prf_med" "$cp_med")"
  memory=$(awk "BEGIN{printf \"%.2f\", $peak_kb * 1024 / $bytes}")
  echo "(${bytes} bytes; profile copy peak memory ${peak_kb} KB = ${memory} x the file; $runs runs each)"
  if [ "$size" = 2 ]; then
    goal "profile copy 2 MB, x cp" "$(ratio "$prf_med" "$cp_med")" 3
  else
    goal "profile copy 20 MB, x cp" "$(ratio "$prf_med" "$cp_med")" 4
    goal "profile copy 20 MB, peak memory x file" "$memory" 1.3
  fi
done
