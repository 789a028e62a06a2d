#!/usr/bin/env bash
# Times two profile copies of 21 MB each running at once into one output
# against one such copy alone, and prints the ratio (goal: at most 3).
#   bench/tambril_writers.sh [build directory, default build]
set -euo pipefail
build=${1:-build}
tool="$(cd "$build" && pwd)/bin/tambril"
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-bench-writers-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export USER_INI="$work/OS2.INI" SYSTEM_INI="$work/OS2SYS.INI" XDG_DATA_HOME="$work" OS2_VERSION=20.00
unset OS2_DRIVES

# 100 applications of 1000 keys, each value 190 bytes: a packed layout-1
# file of about 21 MB; the prefix keeps the two inputs' names apart.
make_input() {
  perl -e '
    my ($prefix, $apps, $keys, $vlen) = ($ARGV[0], 100, 1000, 190);
    my $body = ""; my $pos = 20;
    for my $a (0 .. $apps - 1) {
      my $an = sprintf("%sApplication%03d", $prefix, $a) . "\0";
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
  ' "$1" > "$2"
}
make_input A a.ini
make_input B b.ini

# Times are read from the shell's own clock (microseconds since the
# epoch): reading it starts no process, so nothing but the copies is timed.

rm -f out.ini
start=${EPOCHREALTIME/[.,]/}
"$tool" -Ia.ini -Oout.ini -Y >/dev/null
end=${EPOCHREALTIME/[.,]/}
alone_ms=$(( (10#$end - 10#$start) / 1000 ))

rm -f out.ini
start=${EPOCHREALTIME/[.,]/}
"$tool" -Ia.ini -Oout.ini -Y >/dev/null &
first=$!
"$tool" -Ib.ini -Oout.ini -Y >/dev/null &
second=$!
wait "$first"
wait "$second"
end=${EPOCHREALTIME/[.,]/}
both_ms=$(( (10#$end - 10#$start) / 1000 ))

size=$(stat -c %s a.ini)
printf '%-22s %10s %8s %8s\n' "profile copy" "ms" "x alone" "goal"
printf '%-22s %10d %8s %8s\n' "one copy alone" "$alone_ms" "1.0" ""
printf '%-22s %10d %8s %8s\n' "two at once, one file" "$both_ms" "$(awk "BEGIN{printf \"%.1f\", $both_ms/($alone_ms>0?$alone_ms:1)}")" "<= 3"
echo "($size bytes and 100000 keys per input; the output holds both: $(stat -c %s out.ini) bytes)"
ratio=$(awk "BEGIN{printf \"%.1f\", $both_ms/($alone_ms>0?$alone_ms:1)}")
printf 'goal: %-36s %8s  (at most %s)  %s\n' "two profile copies into one file" "$ratio" 3 \
  "$(awk "BEGIN{print ($ratio <= 3) ? \"met\" : \"NOT met\"}")"
