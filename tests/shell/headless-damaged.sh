#!/usr/bin/env bash
# The real program, without a display, on a copy of its data with one file
# damaged, one run per case. Each run must end with a non-zero exit code (not
# by a signal), and its error text on standard error must say what is wrong
# with which file before the call trail, with the crash message's code filled
# in (never a bare "%06x").
#   headless-damaged.sh <program>
set -uo pipefail
program=$1
data="$(dirname "$program")/Data"
[ -f "$data/sys/constants.xml" ] || { echo "no built data beside $program"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | how it is damaged | a text the error must hold (the reason and the file)
cases=(
  "sys/constants.xml|cut|sys/constants.xml"
  "packs/demo.pack|cut|demo.pack"
  "logo/logo.jpg|empty|Can't decode the image: the file is empty filename: logo/logo.jpg"
  "logo/logo.jpg|noise|Can't decode the image: unsupported image format (not PNG, JPEG, JNG, DDS, TGA or BMP) filename: logo/logo.jpg"
  "Fonts/regular.fnt|noise|Specified resourse (fonts/regular.fnt) is not font. The file does not begin with the font mark"
  "logo/logo.jpg|packed|unsupported image format (not PNG, JPEG, JNG, DDS, TGA or BMP) filename: logo/logo.jpg in the pack \"/"
)

failed=0
n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file damage expected <<<"$entry"
  n=$((n + 1))
  run="$work/$n"
  mkdir -p "$run/bin" "$run/share" "$run/runtime" "$run/path"
  chmod 700 "$run/runtime"
  ln "$program" "$run/bin/game" 2>/dev/null || cp "$program" "$run/bin/game"
  # Links to the built files; the damaged one is a file of its own.
  cp -rl "$data" "$run/bin/Data" 2>/dev/null || cp -r "$data" "$run/bin/Data"
  target="$run/bin/Data/$file"
  [ -f "$target" ] || { echo "case $n: the built data has no $file"; failed=1; continue; }
  bytes=$(stat -c %s "$target")
  rm -f "$target"
  case "$damage" in
    cut) head -c $((bytes / 2)) "$data/$file" >"$target" ;;
    empty) : >"$target" ;;
    noise) printf 'this is no picture and no font, only words\n%.0s' 1 2 3 4 >"$target" ;;
    # The file as it was, and a pack whose entry of that path (which hides
    # the loose file) holds words: the error names the entry and its pack.
    packed)
      cp "$data/$file" "$target"
      python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as pack: pack.writestr(sys.argv[2], "no picture, only words\n" * 4)' \
        "$run/bin/Data/packs/damaged.pack" "$file" ;;
  esac
  printf '#!/bin/sh\ntouch "%s/opened"\n' "$run" >"$run/path/xdg-open"
  chmod +x "$run/path/xdg-open"

  (cd "$run/bin" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$run/path:$PATH" XDG_DATA_HOME="$run/share" \
    XDG_RUNTIME_DIR="$run/runtime" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 QV_HEADLESS=5000 \
    timeout 120 ./game >"$run/out.txt" 2>"$run/err.txt")
  status=$?
  err=$(cat "$run/err.txt")
  problems=()
  if [ "$status" -eq 0 ] || [ "$status" -ge 124 ]; then
    problems+=("exit code $status (0: success reported; 124: still running after 120 s; above: a signal)")
  fi
  if ! grep -qF -- "$expected" <<<"$err"; then
    problems+=("standard error does not say: $expected")
  fi
  if [ "$damage" = packed ] && ! grep -qF -- "/Data/packs/damaged.pack\"" <<<"$err"; then
    problems+=("standard error does not name the pack")
  fi
  # The reason comes before the call trail.
  reasonLine=$(grep -nF -- "$expected" <<<"$err" | head -1 | cut -d: -f1)
  trailLine=$(grep -n "^Call Stack:" <<<"$err" | head -1 | cut -d: -f1)
  if [ -n "$reasonLine" ] && [ -n "$trailLine" ] && [ "$reasonLine" -gt "$trailLine" ]; then
    problems+=("the reason comes after the call trail")
  fi
  if grep -q '%0*[0-9]*[xXdiu]' <<<"$err"; then
    problems+=("a format's conversion is shown as it is")
  fi
  if ! grep -q "^Error code [0-9a-f]\{6\}\. Restart the game please\.$" <<<"$err"; then
    problems+=("no crash message with its code on a line of its own")
  fi
  if [ -e "$run/opened" ]; then
    problems+=("a link was opened in a run without a display")
  fi
  if [ "${#problems[@]}" -gt 0 ]; then
    failed=1
    echo "=== $file ($damage): FAILED"
    printf -- '- %s\n' "${problems[@]}"
    echo "--- exit code $status; standard error:"
    cat "$run/err.txt"
  else
    echo "=== $file ($damage): passed"
  fi
  rm -rf "$run"
done
exit $failed
