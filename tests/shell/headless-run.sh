#!/usr/bin/env bash
# The real program without any display: QV_HEADLESS=<frames> on the demo
# data beside it, in a fresh user folder. It must end by itself with exit
# code 0 on the screen named, and write nothing into its "error" log.
#   headless-run.sh <program> <frames> <screen>
set -uo pipefail
program=$1 frames=$2 screen=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/share" "$work/runtime" "$work/cwd"
chmod 700 "$work/runtime"
cd "$work/cwd" || exit 1

env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/share" XDG_RUNTIME_DIR="$work/runtime" \
  SDL_AUDIODRIVER=dummy QV_HEADLESS="$frames" "$program" >"$work/out.txt" 2>"$work/err.txt"
status=$?

failed=0
if [ "$status" -ne 0 ]; then
  echo "exit code $status, expected 0"
  failed=1
fi
if ! grep -qx "headless: $frames frames, screen $screen" "$work/out.txt"; then
  echo "expected \"headless: $frames frames, screen $screen\" on standard output"
  failed=1
fi
while IFS= read -r -d '' log; do
  echo "the error log is not empty: $log"
  cat "$log"
  failed=1
done < <(find "$work" -name error.log -size +0 -print0)
echo "--- standard output"; cat "$work/out.txt"
echo "--- standard error"; cat "$work/err.txt"
exit $failed
