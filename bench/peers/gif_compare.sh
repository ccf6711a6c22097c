#!/usr/bin/env bash
# GIF side by side: one demo turntable turn (36 key frames, 1280 x 720 JPEG) as a
# 360 x 270 GIF at 200 ms a frame, made by rotalux-cli and by the npm GIF maker at its
# quality 74 (given PNG copies of the same pictures, which it needs; the conversion is
# not timed). Each whole process under /usr/bin/time; quality of each GIF against a
# three-lobed Lanczos resize of the pictures (the image library's, lossless).
# GIF_FRAMES=frames gives frames with camera noise and light flicker instead of clean ones.
#   bench/peers/gif_compare.sh [work folder]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
kind=${GIF_FRAMES:-clean-frames}
work=${1:-$root/build/bench-peers/gif-$kind}
cli=${ROTALUX_CLI:-$root/build/default/src/cli/rotalux-cli}
helper=$root/build/default/bench/gif_quality
gifmaker=$root/bench/peers/node_modules/gifski/bin/debian/gifski
magick=/usr/bin/convert-im6.q16
quality=${GIF_PEER_QUALITY:-74}
mkdir -p "$work/frames" "$work/png" "$work/ref"

if [[ ! -f $work/frames/35.jpg ]]; then
  "$helper" "$kind" "$work/frames"
  for i in $(seq 0 35); do
    $magick "$work/frames/$i.jpg" "$work/png/$(printf %02d "$i").png"
    $magick "$work/frames/$i.jpg" -filter Lanczos -resize '360x270!' "$work/ref/$i.png"
  done
fi

timed() {
  local label=$1; shift
  /usr/bin/time -f "%U %S %e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; return 1; }
  read -r user sys wall rss <"$work/time.txt"
  printf '%-22s cpu %6.2f s  wall %6.2f s  peak %4d MB  ' "$label" "$(awk "BEGIN{print $user + $sys}")" "$wall" "$((rss / 1024))"
}

timed "rotalux-cli gif" "$cli" import --folder "$work/frames" --frames 36 --size 360x270 --delay 200 \
  --max-size none --publish "gif:$work/ours.gif" --overwrite
printf '%6d KB  ' "$(( $(stat -c %s "$work/ours.gif") / 1024 ))"; "$helper" measure "$work/ours.gif" "$work/ref"
timed "gif maker q$quality" "$gifmaker" --quiet --quality "$quality" --width 360 --height 270 --fps 5 \
  -o "$work/peer.gif" "$work"/png/*.png
printf '%6d KB  ' "$(( $(stat -c %s "$work/peer.gif") / 1024 ))"; "$helper" measure "$work/peer.gif" "$work/ref"
