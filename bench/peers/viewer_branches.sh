#!/usr/bin/env bash
# The published HTML5 page of one demo turntable turn (36 key frames, 480 x 360) with three
# branches of six pictures each against the same page without branches, in headless
# Chromium behind the throttled server of viewer_compare.js: first picture and all 36 root
# pictures loaded, medians of RUNS (default 9) runs at 2 MB/s and 500 KB/s, 30 ms per request.
# The branched animation is written as a saved animation (pictures and animationData.xml)
# whose branches hang on root key frames 0, 12 and 24 and reuse turn pictures, and is
# published from there by rotalux-cli like the plain one.
#   bench/peers/viewer_branches.sh [work folder]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=${1:-$root/build/bench-peers/viewer-branches}
cli=${ROTALUX_CLI:-$root/build/default/src/cli/rotalux-cli}
helper=$root/build/default/bench/gif_quality
runs=${RUNS:-9}
mkdir -p "$work/frames" "$work/animation/pictures"

[[ -f $work/frames/35.jpg ]] || "$helper" clean-frames "$work/frames"

# Key frames: root i at i (0..35), branch b's picture j at 36 + 6b + j (turn picture 12b + 2j).
node - "$work" <<'SCRIPT'
const fs = require('fs');
const path = require('path');
const work = process.argv[2];
const pictures = path.join(work, 'animation', 'pictures');
const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<animation>', '\t<keyFrames>'];
for (let i = 0; i < 36; i++) {
  fs.copyFileSync(path.join(work, 'frames', `${i}.jpg`), path.join(pictures, `${i}.jpg`));
  const branch = i % 12 === 0 ? `<subSequence index="${i / 12 + 1}"/>` : '';
  lines.push(`\t\t<keyFrame sequence="0" selected="true" >${branch}</keyFrame>`);
}
for (let b = 0; b < 3; b++) {
  for (let j = 0; j < 6; j++) {
    fs.copyFileSync(path.join(work, 'frames', `${12 * b + 2 * j}.jpg`), path.join(pictures, `${36 + 6 * b + j}.jpg`));
    lines.push(`\t\t<keyFrame sequence="${b + 1}" selected="false" ></keyFrame>`);
  }
}
lines.push('\t</keyFrames>', '\t<sequences>');
const keyFrames = (from, count) => Array.from({ length: count }, (_, i) => `<keyFrame index="${from + i}" />`).join('');
lines.push(`\t\t<sequence name="turn" isRoot="true" parentKeyFrame="" triggerType="left">${keyFrames(0, 36)}</sequence>`);
for (let b = 0; b < 3; b++) {
  lines.push(`\t\t<sequence name="branch ${b + 1}" isRoot="false" parentKeyFrame="${12 * b}" triggerType="up" ` +
    `preview_width="480" preview_height="360" zone_x="120" zone_y="90" zone_width="240" zone_height="180">` +
    `${keyFrames(36 + 6 * b, 6)}</sequence>`);
}
lines.push('\t</sequences>', '</animation>');
fs.writeFileSync(path.join(work, 'animation', 'animationData.xml'), lines.join('\n') + '\n');
SCRIPT

"$cli" import --folder "$work/frames" --frames 36 --size 480x360 --publish "html5:$work/plain/page.html" \
  --overwrite >/dev/null
"$cli" import --animation "$work/animation/animationData.xml" --frames 36 --size 480x360 \
  --publish "html5:$work/branches/page.html" --overwrite >/dev/null
grep -c "thumbnail:" "$work/branches/page.html" | sed 's/^/branches on the page: /'

# Runs of the two pages alternate, each first in every other pair, so that the machine's
# load and the order fall on both alike; besides the medians, the median of the paired
# differences (branches minus plain, same pair).
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for rate in 2000 500; do
  : >"$work/plain-$rate.txt"; : >"$work/branches-$rate.txt"
  for run in $(seq "$runs"); do
    order="plain branches"; (( run % 2 )) || order="branches plain"
    for kind in $order; do
      VIEWERS=Rotalux node "$root/bench/peers/viewer_compare.js" "$work/$kind" "$rate" 30 1 |
        sed -n 's/.*first picture *\([0-9]*\) ms *all loaded *\([0-9]*\) ms *requests *\([0-9]*\).*/\1 \2 \3/p' >>"$work/$kind-$rate.txt"
    done
  done
  for kind in plain branches; do
    printf '%s KB/s  %-9s first picture %5s ms  all loaded %5s ms  requests %s  (median of %s)\n' "$rate" "$kind" \
      "$(cut -d' ' -f1 "$work/$kind-$rate.txt" | median)" "$(cut -d' ' -f2 "$work/$kind-$rate.txt" | median)" \
      "$(cut -d' ' -f3 "$work/$kind-$rate.txt" | median)" "$runs"
  done
  pairs=$(paste -d' ' "$work/plain-$rate.txt" "$work/branches-$rate.txt")
  printf '%s KB/s  branches minus plain, median of pairs: first picture %s ms, all loaded %s ms; branches first earlier or as early in %s of %s pairs\n' \
    "$rate" "$(awk '{ print $4 - $1 }' <<<"$pairs" | median)" "$(awk '{ print $5 - $2 }' <<<"$pairs" | median)" \
    "$(awk '$4 <= $1' <<<"$pairs" | wc -l)" "$runs"
done
