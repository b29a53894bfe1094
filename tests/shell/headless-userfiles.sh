#!/usr/bin/env bash
# The real program, without a display, on per-user files that let it down:
# unreadable (a link to nothing, a folder in the file's place, mode 000),
# damaged with and without a good last copy, files that read but are not
# what they claim to be (another player's, another kind, values no game
# writes, names longer than any typed, a current player or IDs the list
# cannot have, a next ID no game writes), files that hold only their root,
# the form of a player file without a name (which reads), a window the
# settings ask for that cannot be used, a last good copy that cannot be
# written, a read-only or full per-user folder, SIGHUP. One run per case; each must end with
# exit code 0, tell the player what standard error shows (the boxes go there
# without a display), and leave the player's progress on disk.
#   headless-userfiles.sh <program>
# Mode 000 means nothing to a process that may pass over file modes: such a
# run drops those capabilities (setpriv) when it has them. The read-only and
# full folders are a tmpfs mounted in a mount namespace of the run's own when
# the system allows it (unshare); otherwise the read-only folder is a folder
# of mode 0500 under the same dropped capabilities, and the full disk is left
# out (said on the output).
set -uo pipefail
program=$1
data="$(dirname "$program")/Data"
[ -f "$data/sys/constants.xml" ] || { echo "no built data beside $program"; exit 1; }
work=$(mktemp -d)
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT

# Runs given to the game as it is (no extra capabilities of the caller).
obey=()
if [ "$(id -u)" = 0 ]; then
  if setpriv --bounding-set -dac_override,-dac_read_search true 2>/dev/null; then
    obey=(setpriv --bounding-set -dac_override,-dac_read_search)
  else
    echo "running as root without setpriv: mode 000 cannot be made unreadable"
    exit 1
  fi
fi
mounts=0
if unshare -m --propagation private true 2>/dev/null; then mounts=1; fi

list="<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>"
ann() { printf "<Props Name='Ann'><prop Name='Level0' Val='%s' Type='Int'/><prop Name='GoldMoney' Val='%s' Type='ULong'/></Props>" "$1" "$2"; }
best() { printf "<BestTimes><Story/><Normal><level time='%s' name='%s'/></Normal></BestTimes>" "$1" "$2"; }

failed=0
n=0
# Sets up one run's folders; $user is the per-user game folder.
fresh() {
  n=$((n + 1))
  run="$work/$n"
  mkdir -p "$run/bin" "$run/share" "$run/runtime"
  chmod 700 "$run/runtime"
  ln "$program" "$run/bin/game" 2>/dev/null || cp "$program" "$run/bin/game"
  cp -rl "$data" "$run/bin/Data" 2>/dev/null || cp -r "$data" "$run/bin/Data"
  # Without the logo's splash images the menu stands seconds sooner.
  rm "$run/bin/Data/sys/constants.xml"
  sed 's/Logo="1"/Logo="0"/' "$data/sys/constants.xml" >"$run/bin/Data/sys/constants.xml"
  user="$run/share/Quorvin Farm"
  mkdir -p "$user/profiles" "$user/sys"
  printf '%s' "$list" >"$user/profiles/profiles.xml"
  ann 1 4321 >"$user/profiles/00000001.xml"
}
# Runs the game until standard error shows the text given (the logo's
# seconds and the menu's load come first: how many frames that takes depends
# on the build), then ends it as closing its window does (SIGTERM, or the
# signal given), and waits for it: game <text> [signal]. Without a text the
# game gets five seconds. A text that never shows ends the wait after 90 s.
# The status is in $status.
# With a file and a text after the signal, the game runs until the file
# holds that text instead (what it writes as it starts, where it says nothing).
game() {
  local until=$1 signal=${2:-TERM} file=${3:-} holds=${4:-}
  local cmd=(env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$run/share" XDG_RUNTIME_DIR="$run/runtime"
    SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 QV_HEADLESS=100000000 "${obey[@]}" ./game)
  # timeout runs the game as its one child (unshare, sh, env and setpriv
  # exec it).
  (cd "$run/bin" && exec timeout 150 ${wrap[@]+"${wrap[@]}"} "${cmd[@]}" >"$run/out.txt" 2>"$run/err.txt") &
  local pid=$! waited=0
  if [ -n "$file" ]; then
    while [ "$waited" -lt 450 ] && kill -0 "$pid" 2>/dev/null && ! grep -qaF -- "$holds" <(text_of "$file" 2>/dev/null); do
      sleep 0.2
      waited=$((waited + 1))
    done
  elif [ -z "$until" ]; then
    sleep 5
  else
    while [ "$waited" -lt 450 ] && kill -0 "$pid" 2>/dev/null && ! grep -qF -- "$until" "$run/err.txt" 2>/dev/null; do
      sleep 0.2
      waited=$((waited + 1))
    done
  fi
  pkill "-$signal" -P "$pid"
  wait "$pid"
  status=$?
}
problems=()
expect_told() { grep -qF -- "$1" "$run/err.txt" || problems+=("standard error does not say: $1"); }
expect_not_told() { ! grep -qF -- "$1" "$run/err.txt" || problems+=("standard error says: $1"); }
# The file's text (the game writes UTF-16 with its byte-order mark).
text_of() {
  if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; then iconv -f UTF-16 -t UTF-8 "$1"; else cat "$1"; fi
}
expect_in() { grep -qaF -- "$2" <(text_of "$1" 2>/dev/null) || problems+=("$(basename "$1") does not hold: $2"); }
expect_aside() { [ -e "$1.broken" ] || [ -L "$1.broken" ] || problems+=("$(basename "$1") was not set aside"); }
finish() {
  local name=$1
  [ "$status" -eq 0 ] || problems+=("exit code $status")
  if [ "${#problems[@]}" -gt 0 ]; then
    failed=1
    echo "=== $name: FAILED"
    printf -- '- %s\n' "${problems[@]}"
    echo "--- standard error:"; cat "$run/err.txt"
  else
    echo "=== $name: passed"
    grep -E "^\[(Saved games|Settings)\]" "$run/err.txt" | sed "s/^/    told: /"
  fi
  problems=()
  chmod -R u+rwX "$run" 2>/dev/null
  rm -rf "$run"
}

# The player file, unreadable three ways, with a good last copy: the last
# copy is read, the bad one set aside, the player told naming the file, and
# neither copy holds defaults afterwards.
for how in link folder mode000; do
  fresh
  f="$user/profiles/00000001.xml"
  ann 2 999 >"$f.last"
  case $how in
    link) rm "$f"; ln -s "$user/profiles/nowhere.xml" "$f" ;;
    folder) rm "$f"; mkdir "$f"; ann 1 4321 >"$f/inside.xml" ;;
    mode000) chmod 000 "$f" ;;
  esac
  game "its last good copy was restored"
  # Told as it was: not read, rather than damaged.
  case $how in
    link) why="it is a link to nothing, or gone" ;;
    folder) why="it is a folder" ;;
    mode000) why="permission denied" ;;
  esac
  expect_told "\"$f\" (a player's progress) could not be read ($why); its last good copy was restored"
  expect_in "$f" 'Name="Ann"'
  expect_in "$f" 'Val="999"'
  expect_in "$f.last" "Val='999'"
  expect_aside "$f"
  finish "player file: $how, good last copy"
done

# A player file that reads but is not the player's: refused as damaged like
# one that does not read. The good last copy is read, the bad one set aside
# (a link as the link: the file it led to is left alone), and the last good
# copy still holds the player afterwards.
bob="<Props Name='Bob'><prop Name='Level0' Val='2' Type='Int'/><prop Name='GoldMoney' Val='77' Type='ULong'/></Props>"
for how in otherplayer besttimeslink; do
  fresh
  f="$user/profiles/00000001.xml"
  ann 2 999 >"$f.last"
  case $how in
    otherplayer)
      printf "<Profiles NextID='3' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/><Profile Name='Bob' ID='2'/></Profiles>" \
        >"$user/profiles/profiles.xml"
      printf '%s' "$bob" >"$user/profiles/00000002.xml"
      printf '%s' "$bob" >"$f" ;;
    besttimeslink) best 95 Ann >"$user/besttimes.xml"; rm "$f"; ln -s "$user/besttimes.xml" "$f" ;;
  esac
  game "its last good copy was restored"
  case $how in
    otherplayer) expect_told "\"$f\" (a player's progress) was damaged; its last good copy was restored" ;;
    besttimeslink)
      expect_told "\"$f\" (a player's progress) could not be read (it is a symbolic link, which is never followed); its last good copy was restored" ;;
  esac
  expect_in "$f" 'Name="Ann"'
  expect_in "$f" 'Name="GoldMoney" Val="999"'
  expect_in "$f.last" "Val='999'"
  expect_aside "$f"
  [ "$how" = besttimeslink ] && expect_in "$user/besttimes.xml" 'time="95" name="Ann"'
  [ "$how" = otherplayer ] && expect_in "$user/profiles/00000002.xml" "Val='77'"
  finish "player file that is not the player's: $how"
done

# Files that read but are none the game writes, several in one run (each
# is told once, naming it): values no game writes (gold -1, a volume of -50),
# then files of another kind (a player file for the settings, the settings
# for the best times). Each gives way to its last good copy.
for how in values kinds; do
  fresh
  f="$user/profiles/00000001.xml"
  s="$user/sys/settings.xml"
  b="$user/besttimes.xml"
  ann 2 999 >"$f.last"
  printf "<main><graphics fullscreen='0'/><Sound Music='30' Sound='40'/></main>" >"$s.last"
  best 95 Ann >"$b.last"
  if [ "$how" = values ]; then
    ann 1 -1 >"$f"
    printf "<main><graphics fullscreen='0'/><Sound Music='-50' Sound='40'/></main>" >"$s"
    best 95 Ann >"$b"
    files=("$s|the settings" "$f|a player's progress")
  else
    ann 1 4321 >"$s"
    printf "<main><graphics fullscreen='0'/></main>" >"$b"
    files=("$s|the settings" "$b|the best times")
  fi
  # The last file to be read is the one to wait for.
  game "(${files[1]#*|}) was damaged"
  for entry in "${files[@]}"; do
    expect_told "\"${entry%%|*}\" (${entry#*|}) was damaged; its last good copy was restored"
    expect_aside "${entry%%|*}"
  done
  # The player's gold: restored from the last good copy, or untouched.
  expect_in "$f" "$([ "$how" = values ] && echo 'Name="GoldMoney" Val="999"' || echo 4321)"
  expect_in "$s" 'Music="30"'
  expect_in "$b" 'time="95" name="Ann"'
  finish "files that are none the game writes: $how"
done

# The player list, unreadable three ways, no last copy: the players come
# back from their own files at the start, and the player hears it.
for how in link folder mode000; do
  fresh
  f="$user/profiles/profiles.xml"
  case $how in
    link) rm "$f"; ln -s "$user/profiles/nowhere.xml" "$f" ;;
    folder) rm "$f"; mkdir "$f" ;;
    mode000) chmod 000 "$f" ;;
  esac
  game "the players were found again from their own files"
  expect_told "the players were found again from their own files"
  expect_in "$f" 'Name="Ann" ID="1"'
  expect_in "$user/profiles/00000001.xml" 'Val="4321"'
  finish "player list: $how, no last copy"
done

# The players' folder cannot be read: said, naming it; nothing in it changes.
fresh
before=$(cd "$user/profiles" && md5sum ./* | sort)
chmod 000 "$user/profiles"
game "of the game's saved games cannot be read"
chmod 700 "$user/profiles"
expect_told "The folder \"$user/profiles/\" of the game's saved games cannot be read: permission denied"
after=$(cd "$user/profiles" && md5sum ./* | sort)
[ "$before" = "$after" ] || problems+=("files changed in the players' folder")
finish "players' folder: mode 000"

# Both copies damaged: never announced as restored; the damaged ones kept.
fresh
f="$user/profiles/00000001.xml"
printf '<Props Na' >"$f"
printf '<Pro' >"$f.last"
game "could not be restored"
expect_told "could not be restored"
expect_not_told "restored. "
expect_aside "$f"
[ -e "$f.broken.2" ] || problems+=("the damaged last copy was not kept")
finish "player file and last copy both damaged"

# Settings unreadable: the last copy, else the game's own, said with the file.
for how in mode000 link; do
  fresh
  f="$user/sys/settings.xml"
  printf "<main><graphics fullscreen='0' fps='1'/></main>" >"$f"
  [ "$how" = mode000 ] && printf "<main><graphics fullscreen='0' fps='2'/></main>" >"$f.last"
  case $how in
    link) rm "$f"; ln -s "$user/sys/nowhere.xml" "$f" ;;
    mode000) chmod 000 "$f" ;;
  esac
  game "(the settings) could not be read"
  if [ "$how" = mode000 ]; then
    expect_told "\"$f\" (the settings) could not be read (permission denied); its last good copy was restored"
  else
    expect_told "\"$f\" (the settings) could not be read (it is a link to nothing, or gone) and could not be restored; the game's defaults are used"
  fi
  expect_in "$f" "<graphics"
  finish "settings: $how"
done

# Best times no game writes, and unreadable ones, with a good last copy.
for how in minus5 nan digits20 longname link; do
  fresh
  f="$user/besttimes.xml"
  best 95 Ann >"$f.last"
  case $how in
    minus5) best -5 Ann >"$f" ;;
    nan) best nan Ann >"$f" ;;
    digits20) best 12345678901234567890 Ann >"$f" ;;
    longname) best 95 "$(head -c 20000 /dev/zero | tr '\0' W)" >"$f" ;;
    link) ln -s "$user/nowhere.xml" "$f" ;;
  esac
  game "its last good copy was restored"
  if [ "$how" = link ]; then
    expect_told "\"$f\" (the best times) could not be read (it is a link to nothing, or gone); its last good copy was restored"
  else
    expect_told "\"$f\" (the best times) was damaged; its last good copy was restored"
  fi
  expect_in "$f" 'time="95" name="Ann"'
  expect_aside "$f"
  finish "best times: $how"
done

# A medal no game writes in the player file.
fresh
f="$user/profiles/00000001.xml"
ann 2147483647 4321 >"$f"
ann 1 4321 >"$f.last"
game "(a player's progress) was damaged"
expect_told "(a player's progress) was damaged; its last good copy was restored"
expect_in "$f" 'Name="Level0" Val="1"'
finish "player file: Level0 = 2147483647"

# Files that hold only their root: no writer writes them, so they are
# refused like damaged ones and never wipe the best times or the volumes,
# nor become the last good copy.
for how in besttimes settings; do
  fresh
  if [ "$how" = besttimes ]; then
    f="$user/besttimes.xml"
    best 95 Ann >"$f.last"
    printf '<BestTimes/>' >"$f"
    words="the best times"
  else
    f="$user/sys/settings.xml"
    printf "<main><graphics width='800' height='600' fullscreen='0'/><Sound Music='30' Sound='40'/></main>" >"$f.last"
    printf '<main/>' >"$f"
    words="the settings"
  fi
  game "($words) was damaged"
  expect_told "\"$f\" ($words) was damaged; its last good copy was restored"
  expect_aside "$f"
  # The last good copy: the one read, or a generation the game wrote since.
  keep=$([ "$how" = besttimes ] && echo "time=.95. name=.Ann." || echo "Music=.30.")
  grep -qaE -- "$keep" <(text_of "$f.last") || problems+=("the last good copy lost what it held")
  grep -qaE -- "$keep" <(text_of "$f") || problems+=("$(basename "$f") lost what it held")
  finish "only the root: $how"
done

# A player file in the form without a name (earlier builds, and the form
# the game has always had): the player the list names for its ID, read
# without a word; the first save names the player. The same as the last
# good copy of a damaged file.
for how in file last; do
  fresh
  f="$user/profiles/00000001.xml"
  bare="<Props><prop Name='Level0' Val='1' Type='Int'/><prop Name='GoldMoney' Val='4321' Type='ULong'/></Props>"
  if [ "$how" = file ]; then
    printf '%s' "$bare" >"$f"
  else
    printf '%s' "$bare" >"$f.last"
    printf '<Props Na' >"$f"
  fi
  game "$([ "$how" = file ] && echo "" || echo "its last good copy was restored")"
  expect_not_told "starts again"
  if [ "$how" = file ]; then
    expect_not_told "(a player's progress)"
    [ -e "$f.broken" ] && problems+=("the file was set aside")
  else
    expect_told "\"$f\" (a player's progress) was damaged; its last good copy was restored"
  fi
  expect_in "$f" '<Props Name="Ann"'
  expect_in "$f" 'Name="GoldMoney" Val="4321"'
  finish "player file without a name: $how"
done

# A next ID no game writes: read like the players' IDs and worked out again
# from the players; the list written back holds one the reader takes.
fresh
l="$user/profiles/profiles.xml"
printf "<Profiles NextID='-1' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>" >"$l"
ann 1 4321 >"$user/profiles/00000005.xml.broken"
game "" TERM "$l" 'NextID="6"'
expect_in "$l" 'NextID="6"'
expect_in "$user/profiles/00000001.xml" 'Val="4321"'
grep -qF 4294967295 <(text_of "$l") && problems+=("the list holds 4294967295")
finish "player list: NextID -1"

# A window the settings ask for that cannot be used (too small, a number
# not written as the game writes one) or a fullscreen other than 0 or 1:
# the default window, the box saying so, the volumes kept.
for how in 1x1 1x600 1e3 1e300 fullscreen2; do
  fresh
  s="$user/sys/settings.xml"
  case $how in
    1x1) window="width='1' height='1' fullscreen='0'" ;;
    1x600) window="width='1' height='600' fullscreen='0'" ;;
    1e3) window="width='1e3' height='600' fullscreen='0'" ;;
    1e300) window="width='1e300' height='600' fullscreen='0'" ;;
    fullscreen2) window="width='800' height='600' fullscreen='2'" ;;
  esac
  printf "<main><graphics %s/><Sound Music='30' Sound='40'/></main>" "$window" >"$s"
  game "The game's window cannot be made as the settings ask"
  expect_told "The game's window cannot be made as the settings ask"
  expect_told "It opens in its default window of 800 by 600 instead"
  expect_not_told "(the settings) was damaged"
  expect_in "$s" 'width="800"'
  expect_in "$s" 'height="600"'
  expect_in "$s" 'fullscreen="0"'
  expect_in "$s" 'Music="30"'
  finish "window in the settings: $how"
done

# The player list: a current player who is not in it gives way to the first
# real player (no new, empty one); two players on one ID each get a file,
# the shared one staying with the player it names; a name of a million
# characters makes the list damaged (its last good copy read, the menu
# reached as soon as ever).
for how in nobody sameid longname; do
  fresh
  l="$user/profiles/profiles.xml"
  case $how in
    nobody)
      printf "<Profiles NextID='2' CurrentUser='Zoe' NowPlaying='0'><Profile Name='Ann' ID='1'/></Profiles>" >"$l"
      told="\"$l\" (the list of players) named a current player who is not in it; \"Ann\" is playing now" ;;
    sameid)
      printf "<Profiles NextID='2' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/><Profile Name='Bob' ID='1'/></Profiles>" >"$l"
      told="\"$l\" (the list of players) gave \"Bob\" the progress file of \"Ann\"; it stays with \"Ann\", and \"Bob\" has a file of their own from now on" ;;
    longname)
      printf '%s' "$list" >"$l.last"
      { printf "<Profiles NextID='3' CurrentUser='Ann' NowPlaying='0'><Profile Name='Ann' ID='1'/><Profile Name='"
        head -c 1000000 /dev/zero | tr '\0' A; printf "' ID='2'/></Profiles>"; } >"$l"
      told="\"$l\" (the list of players) was damaged; its last good copy was restored" ;;
  esac
  game "$told"
  expect_told "$told"
  expect_in "$l" 'CurrentUser="Ann"'
  expect_in "$user/profiles/00000001.xml" 'Name="Ann"'
  expect_in "$user/profiles/00000001.xml" 'Val="4321"'
  [ -e "$user/profiles/00000002.xml" ] && problems+=("a player file was made for nobody")
  [ "$how" = sameid ] && expect_in "$l" 'Name="Bob" ID="2"'
  [ "$how" = longname ] && expect_aside "$l"
  finish "player list: $how"
done

# A last good copy that cannot be written (a folder in its place) stops no
# save: the list, the player and the settings are saved, and the player is
# told once for each copy, naming it.
fresh
printf "<main><graphics fullscreen='0'/><Sound Music='30' Sound='40'/></main>" >"$user/sys/settings.xml"
for f in "$user/profiles/profiles.xml" "$user/profiles/00000001.xml" "$user/sys/settings.xml"; do mkdir -p "$f.last/inside"; done
game "The game cannot keep the last good copy"
for f in "$user/profiles/profiles.xml" "$user/profiles/00000001.xml" "$user/sys/settings.xml"; do
  expect_told "The game cannot keep the last good copy \"$f.last\""
  [ -d "$f.last/inside" ] || problems+=("$(basename "$f").last was touched")
done
expect_told ": a folder stands where the file should be. The file itself is saved"
expect_not_told "The game cannot save"
expect_in "$user/profiles/profiles.xml" 'NowPlaying="0"'
expect_in "$user/profiles/00000001.xml" 'Name="GoldMoney" Val="4321"'
expect_in "$user/sys/settings.xml" 'Music="30"'
finish "last good copies that cannot be written"

# SIGHUP: saved and ended as SIGTERM does.
fresh
rm -f "$user/sys/settings.xml"
game "" HUP
[ -s "$user/sys/settings.xml" ] || problems+=("the settings were not written")
expect_in "$user/profiles/00000001.xml" '4321'
finish "SIGHUP"

# A read-only per-user folder: the game starts, says it cannot save (naming
# the file) and ends with code 0; nothing on disk changes.
fresh
before=$(cd "$user" && find . -type f -exec md5sum {} + | sort)
if [ "$mounts" = 1 ]; then
  mkdir -p "$run/keep" && cp -a "$user/." "$run/keep/"
  wrap=(unshare -m --propagation private sh -c 'mount -t tmpfs -o size=1m tmpfs "$0" && cp -a "$1/." "$0/" &&
    mount -o remount,ro "$0" && shift && exec "$@"' "$user" "$run/keep")
  what="a read-only tmpfs"
else
  chmod -R a-w "$user"
  wrap=()
  what="mode 0500 folders"
fi
game "its folder is read-only"
wrap=()
expect_told "The game cannot save \""
expect_told "its folder is read-only"
chmod -R u+w "$user"
after=$(cd "$user" && find . -type f -exec md5sum {} + | sort)
[ "$before" = "$after" ] || problems+=("files changed in a read-only folder")
finish "read-only per-user folder ($what)"

# A full per-user folder (a 64 KiB tmpfs filled up).
if [ "$mounts" = 1 ]; then
  fresh
  mkdir -p "$run/keep" && cp -a "$user/." "$run/keep/"
  wrap=(unshare -m --propagation private sh -c 'mount -t tmpfs -o size=64k tmpfs "$0" && cp -a "$1/." "$0/" &&
    (head -c 1000000 /dev/zero >"$0/filler" 2>/dev/null; true) && shift && exec "$@"' "$user" "$run/keep")
  game "the disk is full"
  wrap=()
  expect_told "The game cannot save \""
  expect_told "the disk is full"
  finish "full per-user folder"
else
  echo "=== full per-user folder: left out (no mount namespace here)"
fi

exit $failed
