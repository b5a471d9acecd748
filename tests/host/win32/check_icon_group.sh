#!/usr/bin/env bash
# Icon group 101 of the program holds nine 32-bit images, 256 down to 16 pixels, and the one of 256 pixels is
# stored as PNG. Usage: check_icon_group.sh <program.exe>
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

wrestool --extract --type=14 --name=101 --output="$work/group.ico" "$program"
expected=""
index=1
for size in 256 128 64 48 40 32 24 20 16; do
  expected+="--icon --index=$index --width=$size --height=$size --bit-depth=32 --palette-size=0"$'\n'
  index=$((index + 1))
done
listed=$(icotool --list "$work/group.ico")$'\n'
if [ "$listed" != "$expected" ]; then
  printf 'icon group 101 lists:\n%s\nexpected:\n%s' "$listed" "$expected" >&2
  exit 1
fi

png_widths=()
while read -r name; do
  wrestool --extract --raw --type=3 --name="$name" --output="$work/image" "$program"
  if [ "$(head -c 8 "$work/image" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; then
    png_widths+=("$(od -An -tu4 --endian=big -j16 -N4 "$work/image" | tr -d ' ')")
  fi
done < <(wrestool --list --type=3 "$program" | sed -n 's/.*--name=\([0-9]*\).*/\1/p')
if [ "${png_widths[*]}" != 256 ]; then
  echo "PNG-stored images have the widths '${png_widths[*]}', expected only 256" >&2
  exit 1
fi
echo "icon group 101: nine 32-bit images, 256 stored as PNG"
