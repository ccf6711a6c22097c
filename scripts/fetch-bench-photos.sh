#!/bin/sh
# Makes the photographs that bench/picture_export_bench.cpp publishes: real camera-like
# JPEGs of 1920x1080 taken from Debian wallpaper packages, cropped at several places and
# scales so that 36 different frames come out. Nothing made here is committed.
#   scripts/fetch-bench-photos.sh [output folder]   (default: build/bench-photos)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/bench-photos}
count=36
packages="plasma-workspace-wallpapers ukui-wallpapers"

command -v convert >/dev/null || { echo "convert (imagemagick) is needed" >&2; exit 1; }
mkdir -p "$out"
existing=$(find "$out" -maxdepth 1 -name 'photo_*.jpg' | wc -l)
if [ "$existing" -ge "$count" ]; then
    echo "$out already holds $existing photographs"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# apt-get download warns when run as root in a folder _apt cannot read; the file still comes.
apt-get download $packages >/dev/null 2>&1 || apt-get download $packages
for deb in *.deb; do dpkg-deb -x "$deb" extracted; done

# One picture per wallpaper (its largest rendition), JPEG photographs first.
find extracted -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) -size +150k -printf '%s %h %p\n' |
    sort -k2,2 -k1,1nr | awk '!seen[$2]++ { print $3 }' > sources.txt
[ -s sources.txt ] || { echo "no pictures found in $packages" >&2; exit 1; }

# Each pass over the sources takes another crop: whole picture, then zoomed-in views at
# different places, so that the frames differ like the views of a turning object.
n=0
for pass in 1 2 3 4 5 6; do
    case $pass in
        1) zoom=100; gravity=center ;;
        2) zoom=140; gravity=northwest ;;
        3) zoom=140; gravity=southeast ;;
        4) zoom=180; gravity=northeast ;;
        5) zoom=180; gravity=southwest ;;
        *) zoom=220; gravity=center ;;
    esac
    while read -r src; do
        [ "$n" -lt "$count" ] || break
        name=$(printf 'photo_%02d.jpg' "$n")
        if convert "$src[0]" -auto-orient -resize "$((1920 * zoom / 100))x$((1080 * zoom / 100))^" \
                -gravity "$gravity" -crop 1920x1080+0+0 +repage -strip -quality 92 \
                "$out/$name" 2>/dev/null; then
            n=$((n + 1))
        fi
    done < sources.txt
done
echo "$n photographs of 1920x1080 in $out"
