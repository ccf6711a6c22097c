#!/usr/bin/env bash
# Pictures side by side: writes the 36 bench photographs at 480x360 and 960x720 (q90) with
# rotalux-cli (html5 publish), with the image library's mogrify (plain and with its JPEG
# size hint) and with vipsthumbnail, each as one whole process under /usr/bin/time; then
# the PSNR of every result against a three-lobed Lanczos resize of the original
# (the image library's, written losslessly).
#   bench/peers/picture_quality.sh [photo folder] [work folder]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
photos=${1:-$root/build/bench-photos}
work=${2:-$root/build/bench-peers/pictures}
cli=${ROTALUX_CLI:-$root/build/default/src/cli/rotalux-cli}
magick=/usr/bin/convert-im6.q16
mogrify=/usr/bin/mogrify-im6.q16
compare=/usr/bin/compare-im6.q16
mkdir -p "$work"

timed() {  # label, command...: prints label, CPU seconds (user+sys), wall seconds, peak RSS in MB
  local label=$1; shift
  /usr/bin/time -f "%U %S %e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; return 1; }
  read -r user sys wall rss <"$work/time.txt"
  printf '%-28s cpu %6.2f s  wall %6.2f s  peak %5.0f MB\n' "$label" "$(awk "BEGIN{print $user + $sys}")" "$wall" "$((rss / 1024))"
}

# References, made once.
if [[ ! -f $work/ref/960/photo_35.png ]]; then
  mkdir -p "$work/ref/480" "$work/ref/960"
  for f in "$photos"/photo_*.jpg; do
    n=$(basename "$f" .jpg)
    $magick "$f" -filter Lanczos -resize '480x360!' "$work/ref/480/$n.png"
    $magick "$f" -filter Lanczos -resize '960x720!' "$work/ref/960/$n.png"
  done
fi

# Ours: html5 publish, small at 480x360 and big at 960x720.
rm -rf "$work/ours"; mkdir -p "$work/ours"
timed "rotalux-cli html5" "$cli" import --folder "$photos" --frames 36 --size 480x360 --quality 90 \
  --publish "html5:$work/ours/page.html" --overwrite
# The import names pictures by position; map them back to the photographs' order.
i=0
for f in "$photos"/photo_*.jpg; do
  n=$(basename "$f" .jpg)
  ln -sf "$work/ours/page_files/small/$i.jpg" "$work/ours/480_$n.jpg"
  ln -sf "$work/ours/page_files/big/$i.jpg" "$work/ours/960_$n.jpg"
  i=$((i + 1))
done

peers() {
  rm -rf "$work/im" "$work/imhint" "$work/vips"; mkdir -p "$work/im" "$work/imhint" "$work/vips"
  timed "mogrify" sh -c "for s in 480x360 960x720; do $mogrify -path $work/im -quality 90 -format jpg -resize \"\$s!\" $photos/photo_*.jpg && for f in $work/im/photo_*.jpg; do mv \$f $work/im/\${s%x*}_\$(basename \$f); done; done"
  timed "mogrify, jpeg:size hint" sh -c "for s in 480x360 960x720; do $mogrify -path $work/imhint -define jpeg:size=\$s -quality 90 -format jpg -resize \"\$s!\" $photos/photo_*.jpg && for f in $work/imhint/photo_*.jpg; do mv \$f $work/imhint/\${s%x*}_\$(basename \$f); done; done"
  timed "vipsthumbnail" sh -c "for s in 480x360 960x720; do vipsthumbnail --size \"\$s!\" -o \"$work/vips/\${s%x*}_%s.jpg[Q=90]\" $photos/photo_*.jpg; done"
}
[[ ${SKIP_PEERS:-} ]] || peers

psnr() {  # folder, size: PSNR of the mean squared error over the 36 pictures
  local folder=$1 size=$2
  for ref in "$work/ref/$size"/photo_*.png; do
    n=$(basename "$ref" .png)
    $compare -metric MSE "$folder/${size}_$n.jpg" "$ref" null: 2>&1 | sed 's/.*(\(.*\))/\1/'; echo
  done | awk 'NF { total += $1; count++ } END { printf "%.2f", 10 * log(count / total) / log(10) }'
}
for who in ours im imhint vips; do
  [[ -d $work/$who ]] || continue
  printf '%-8s PSNR 480x360 %s dB  960x720 %s dB\n' "$who" "$(psnr "$work/$who" 480)" "$(psnr "$work/$who" 960)"
done
