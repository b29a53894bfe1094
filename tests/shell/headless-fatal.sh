#!/usr/bin/env bash
# The real program's fatal paths:
# - without any display, a copy of the program in a folder without its data
#   cannot start: it must say that the Data folder is missing (naming it) on
#   standard error, end with a non-zero exit code and start no browser;
# - started with DISPLAY naming no server, it must say so and end at once
#   with a non-zero exit code instead of running unseen;
# - an environment value it cannot take (QV_HEADLESS not a frame count) ends
#   it before it starts, saying why, with exit code 2, a status the README's
#   table of exit statuses lists.
#   headless-fatal.sh <program>
set -uo pipefail
program=$1
readme="$(cd "$(dirname "$0")/../.." && pwd)/README.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/share" "$work/runtime" "$work/bin" "$work/path"
chmod 700 "$work/runtime"
# The program finds its data beside itself: a copy in a folder of its own.
ln "$program" "$work/bin/game" 2>/dev/null || cp "$program" "$work/bin/game"
# A browser opener that only leaves a mark.
printf '#!/bin/sh\ntouch "%s/opened"\n' "$work" >"$work/path/xdg-open"
chmod +x "$work/path/xdg-open"

cd "$work/bin" || exit 1
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/path:$PATH" XDG_DATA_HOME="$work/share" \
  XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy QV_HEADLESS=100 ./game >"$work/out.txt" 2>"$work/err.txt"
status=$?

failed=0
if [ "$status" -eq 0 ]; then
  echo "exit code 0 after a failed start"
  failed=1
fi
if ! grep -qF "The Data folder is missing: \"$work/bin/Data\"" "$work/err.txt"; then
  echo "standard error does not say that the Data folder is missing"
  failed=1
fi
if [ -e "$work/opened" ]; then
  echo "a link was opened in a run without a display"
  failed=1
fi
echo "--- exit code $status"
echo "--- standard output"; cat "$work/out.txt"
echo "--- standard error"; cat "$work/err.txt"

# A display that cannot be reached (no X server on display 987), with the
# program's own data.
cd "$(dirname "$program")" || exit 1
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:987 PATH="$work/path:$PATH" XDG_DATA_HOME="$work/share" \
  XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
  timeout 120 "$program" >"$work/out2.txt" 2>"$work/err2.txt"
status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
  echo "exit code $status without a reachable display (124: still running after 120 s)"
  failed=1
fi
if ! grep -q "No display can be reached" "$work/err2.txt"; then
  echo "standard error does not say that no display can be reached"
  failed=1
fi
echo "--- exit code $status"
echo "--- standard error"; cat "$work/err2.txt"

for value in 0 12x -5 100000001; do
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/share" XDG_RUNTIME_DIR="$work/runtime" \
    SDL_AUDIODRIVER=dummy QV_HEADLESS="$value" timeout 60 "$program" >"$work/out3.txt" 2>"$work/err3.txt"
  status=$?
  if [ "$status" -ne 2 ]; then
    echo "QV_HEADLESS=$value: exit code $status (2 expected)"
    failed=1
  fi
  if ! grep -q "QV_HEADLESS" "$work/err3.txt"; then
    echo "QV_HEADLESS=$value: standard error does not say why"
    cat "$work/err3.txt"
    failed=1
  fi
done
# Every status the program ends with is one the README explains.
for status in 0 1 2 3; do
  if ! grep -qE "^\| $status \| " "$readme"; then
    echo "the README's table of exit statuses does not list $status"
    failed=1
  fi
done
exit $failed
