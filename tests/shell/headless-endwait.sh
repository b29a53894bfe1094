#!/usr/bin/env bash
# The real program's end when its saves meet a shortage of descriptors that
# passes (the soft limit of open files cut to 3 on the running game, as a
# system short of them would refuse every open): the end says once what it
# waits for, and
# - descriptors given back while it waits: what it waited for is saved and
#   the game ends with code 0;
# - a second termination signal while it waits: the game ends at once with
#   code 3, standard error naming what was not saved.
# The settings are unsaved at the end: they ask for a window too small to
# play in, which gives way to the default one.
#   headless-endwait.sh <program>
# The shipped build only: a sanitizer's checks need descriptors of their own.
set -uo pipefail
program=$1
data="$(dirname "$program")/Data"
[ -f "$data/sys/constants.xml" ] || { echo "no built data beside $program"; exit 1; }
command -v prlimit >/dev/null || { echo "prlimit is missing"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
n=0
# One run's folders; $settings is the settings file.
fresh() {
  n=$((n + 1))
  run="$work/$n"
  mkdir -p "$run/bin" "$run/share" "$run/runtime"
  chmod 700 "$run/runtime"
  ln "$program" "$run/bin/game" 2>/dev/null || cp "$program" "$run/bin/game"
  cp -rl "$data" "$run/bin/Data" 2>/dev/null || cp -r "$data" "$run/bin/Data"
  rm "$run/bin/Data/sys/constants.xml"
  sed 's/Logo="1"/Logo="0"/' "$data/sys/constants.xml" >"$run/bin/Data/sys/constants.xml"
  mkdir -p "$run/share/Quorvin Farm/sys"
  settings="$run/share/Quorvin Farm/sys/settings.xml"
  printf "<main><graphics width='1' height='1' fullscreen='0'/><Sound Music='30' Sound='40'/></main>" >"$settings"
}
# Waits up to 90 s for standard error to show the text; false if it does not.
await() {
  local waited=0
  while [ "$waited" -lt 450 ] && ! grep -qF -- "$1" "$run/err.txt" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
    waited=$((waited + 1))
  done
  grep -qF -- "$1" "$run/err.txt" 2>/dev/null
}
# Starts the game, lets it stand in the main menu, cuts its descriptors and
# sends SIGTERM; true once the end says what it waits for.
start_short_end() {
  (cd "$run/bin" && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$run/share" \
    XDG_RUNTIME_DIR="$run/runtime" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 QV_HEADLESS=100000000 \
    timeout 150 ./game >"$run/out.txt" 2>"$run/err.txt") &
  pid=$!
  await "[Settings]" || { problems+=("the window the settings ask for was not told"); return 1; }
  # The menu stands within seconds of the start.
  sleep 3
  game=$(pgrep -P "$pid" || echo "$pid")
  prlimit --pid "$game" --nofile=3: || { problems+=("prlimit failed"); return 1; }
  kill -TERM "$game"
  await "cannot be saved now" || { problems+=("the end did not say what it waits for"); return 1; }
}
problems=()
finish() {
  if [ "${#problems[@]}" -gt 0 ]; then
    failed=1
    echo "=== $1: FAILED"
    printf -- '- %s\n' "${problems[@]}"
  else
    echo "=== $1: passed"
  fi
  echo "--- standard error:"; cat "$run/err.txt"
  problems=()
}

# Descriptors given back during the wait: saved, code 0.
fresh
if start_short_end; then
  sleep 4
  prlimit --pid "$game" --nofile=1024: || problems+=("prlimit failed")
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || problems+=("exit code $status")
  grep -qaF 'width="800"' <(iconv -f UTF-16 -t UTF-8 "$settings" 2>/dev/null || cat "$settings") ||
    problems+=("the settings were not saved")
  [ "$(grep -cF "cannot be saved now" "$run/err.txt")" -eq 1 ] || problems+=("the wait was told more than once")
else
  kill "$pid" 2>/dev/null; wait "$pid"
fi
finish "descriptors back during the end's wait"

# A second signal during the wait: at once, code 3, the loss named.
fresh
if start_short_end; then
  sleep 1
  before=$(date +%s)
  kill -INT "$game"
  wait "$pid"
  status=$?
  took=$(($(date +%s) - before))
  [ "$status" -eq 3 ] || problems+=("exit code $status (3 expected)")
  [ "$took" -le 5 ] || problems+=("it took $took s to end")
  grep -qF "The settings file was not saved" "$run/err.txt" || problems+=("the loss of the settings was not said")
  grep -qF "what was not saved is lost" "$run/err.txt" || problems+=("it did not say that what was not saved is lost")
else
  kill "$pid" 2>/dev/null; wait "$pid"
fi
finish "a second signal during the end's wait"
exit $failed
