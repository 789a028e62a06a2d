#!/usr/bin/env bash
# Times the copy tool on a 2 MB profile of 10,000 keys beside cp of the
# same file, in one run, and prints a table.
#   bench/tambril.sh [build directory, default build] [runs, default 20]
set -euo pipefail
build=${1:-build}
runs=${2:-20}
tool="$(cd "$build" && pwd)/bin/tambril"
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-bench-tambril-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export USER_INI="$work/OS2.INI" SYSTEM_INI="$work/OS2SYS.INI" XDG_DATA_HOME="$work" OS2_VERSION=20.00
unset OS2_DRIVES

# 100 applications of 100 keys, each value 190 bytes: a packed layout-1 file.
perl -e '
  my ($apps, $keys, $vlen) = (100, 100, 190);
  my $body = ""; my $pos = 20;
  for my $a (0 .. $apps - 1) {
    my $an = sprintf("Application%03d", $a) . "\0";
    my $appAt = $pos; my $rec = "";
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
' > in.ini

now() { date +%s%N; }
# Average milliseconds of one run of the command, over $runs runs.
timed() {
  local start end
  start=$(now)
  for ((i = 0; i < runs; i++)); do
    rm -f out.ini
    "$@" >/dev/null
  done
  end=$(now)
  echo $(( (end - start) / runs / 1000 ))
}

cp_us=$(timed cp in.ini out.ini)
fast_us=$(timed "$tool" -Iin.ini -Oout.ini -T -Y)
prf_us=$(timed "$tool" -Iin.ini -Oout.ini -Y)

size=$(stat -c %s in.ini)
printf '%-14s %12s %10s %8s\n' "copy" "us per run" "x cp" "goal"
printf '%-14s %12d %10s %8s\n' "cp" "$cp_us" "1.0" ""
printf '%-14s %12d %10s %8s\n' "fast copy" "$fast_us" "$(awk "BEGIN{printf \"%.1f\", $fast_us/$cp_us}")" "<= 3"
printf '%-14s %12d %10s %8s\n' "profile copy" "$prf_us" "$(awk "BEGIN{printf \"%.1f\", $prf_us/$cp_us}")" "<= 10"
echo "($size bytes, 10000 keys, $runs runs each)"
