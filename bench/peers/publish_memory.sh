#!/usr/bin/env bash
# Peak memory of a whole publish: the 36 bench photographs (1920 x 1080) imported and
# published as pictures (full size), HTML5 and GIF in one rotalux-cli process, under
# /usr/bin/time (peak resident memory, CPU), and the start-up alone (--help). With
# HEAPTRACK=1 also the peak heap by heaptrack, which shows where it goes.
#   bench/peers/publish_memory.sh [photo folder] [work folder]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
photos=${1:-$root/build/bench-photos}
work=${2:-$root/build/bench-peers/memory}
cli=${ROTALUX_CLI:-$root/build/default/src/cli/rotalux-cli}
mkdir -p "$work"

publish=(import --folder "$photos" --frames 36 --out "$work/out/pictures" --publish "pictures:$work/out/set"
         --publish "html5:$work/out/page.html" --publish "gif:$work/out/turn.gif" --overwrite)

/usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$cli" --help >/dev/null
read -r user sys rss <"$work/time.txt"
printf '%-34s peak %4d MB\n' "rotalux-cli --help" "$((rss / 1024))"
rm -rf "$work/out"
/usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$cli" "${publish[@]}" >/dev/null
read -r user sys rss <"$work/time.txt"
printf '%-34s peak %4d MB  cpu %5.2f s\n' "publish pictures + html5 + gif" "$((rss / 1024))" "$(awk "BEGIN{print $user + $sys}")"
if [[ ${HEAPTRACK:-} ]]; then
  rm -rf "$work/out" "$work"/heap.*
  heaptrack -o "$work/heap" "$cli" "${publish[@]}" >/dev/null 2>&1
  heaptrack_print "$work"/heap.* 2>/dev/null | grep -E "^peak heap memory"
fi
