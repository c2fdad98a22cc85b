#!/usr/bin/env bash
# Draws logo.png and favicon.png (32 x 32) with ImageMagick. The logo is drawn
# at 2172 x 724 and shipped at 432 x 144, three times the 48 px it is shown at:
# the page holds every image decoded at its full size, and the full drawing
# cost the web view 6 MiB and the first frame 50 ms for no visible gain.
# The images are committed; run this only to change them:
#   bash ui/art/draw-images.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The emblem: a rounded tile in the build bar's gradient holding a white V.
emblem() { # size output
  local size=$1 out=$2 scale
  scale=$(awk "BEGIN{print $size/620}")
  convert -size "${size}x${size}" -define gradient:direction=SouthEast gradient:'#0ea5e9-#6da712' "$work/gradient.png"
  convert -size "${size}x${size}" xc:none -fill white \
    -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $(awk "BEGIN{print 130*$scale}"),$(awk "BEGIN{print 130*$scale}")" \
    "$work/mask.png"
  convert "$work/gradient.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite "$work/tile.png"
  local points="" x y
  for point in 128,140 246,140 310,372 374,140 492,140 362,484 258,484; do
    x=${point%,*}
    y=${point#*,}
    points+="$(awk "BEGIN{print $x*$scale}"),$(awk "BEGIN{print $y*$scale}") "
  done
  # A soft shadow under the V lifts it off the tile.
  convert -size "${size}x${size}" xc:none -fill 'rgba(8,47,73,0.45)' -draw "polygon $points" \
    -geometry +0+0 -blur 0x$(awk "BEGIN{print 10*$scale}") -roll +0+$(awk "BEGIN{printf \"%d\", 10*$scale}") "$work/shadow.png"
  convert -size "${size}x${size}" xc:none -fill white -draw "polygon $points" "$work/v.png"
  convert "$work/tile.png" "$work/shadow.png" -compose Over -composite "$work/v.png" -compose Over -composite "$out"
}

emblem 620 "$work/emblem.png"
convert -background none -fill white -font DejaVu-Sans-Bold -pointsize 280 label:Velmoria -trim +repage "$work/name.png"
convert -background none -fill '#38bdf8' -font DejaVu-Sans-Bold -pointsize 150 -kerning 58 label:ZOZIZO -trim +repage "$work/sub.png"
name_h=$(identify -format %h "$work/name.png")
sub_h=$(identify -format %h "$work/sub.png")
gap=70
top=$(((724 - name_h - gap - sub_h) / 2))
convert -size 2172x724 xc:none \
  "$work/emblem.png" -geometry +30+52 -composite \
  "$work/name.png" -geometry +720+$top -composite \
  "$work/sub.png" -geometry +728+$((top + name_h + gap)) -composite \
  "$work/logo-full.png"
convert "$work/logo-full.png" -filter Lanczos -resize 432x144 -depth 8 -define png:color-type=6 logo.png

emblem 256 "$work/emblem-small.png"
convert "$work/emblem-small.png" -filter Lanczos -resize 32x32 -depth 8 -define png:color-type=6 favicon.png
identify logo.png favicon.png
