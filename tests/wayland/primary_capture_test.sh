#!/usr/bin/env bash
# Wordloom in a real Wayland session: a headless mutter with XWayland on a private session bus.
# A Wayland-native editor holds a selection made with the compositor's own virtual keyboard;
# `wordloom trigger` must read it from the primary selection (simulated X11 keys cannot reach a
# Wayland window) and show the floating window with it.
#
#   tests/wayland/primary_capture_test.sh WORDLOOM FIXTURE_EDITOR REMOTE_KEYS
#
# Exits 77 (skipped) where mutter or XWayland is not installed.
set -euo pipefail
readonly skipped=77

if [ "${1-}" != --inside ]; then
  (($# == 3)) || { echo "usage: $0 WORDLOOM FIXTURE_EDITOR REMOTE_KEYS" >&2; exit 64; }
  for tool in mutter Xwayland dbus-run-session xclip xdotool xprop gdbus; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit $skipped; }
  done
  # XWayland's sockets live in this folder, which mutter accepts only world-writable and sticky.
  [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true
  if [ "$(stat -c %a /tmp/.X11-unix 2>/dev/null)" != 1777 ]; then
    echo "SKIP: /tmp/.X11-unix is missing or not mode 1777, so mutter cannot start XWayland"
    exit $skipped
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/wordloom-wayland.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -m 700 "$work/runtime"
  mkdir -p "$work/home/config" "$work/home/state" "$work/home/cache" "$work/home/data"
  # Everything below, the compositor included, sees only the private home, runtime folder and bus;
  # no accessibility bus is started for the GTK programs.
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u GDK_BACKEND -u XDG_SESSION_TYPE NO_AT_BRIDGE=1 \
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state" \
    XDG_CACHE_HOME="$work/home/cache" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/runtime" \
    dbus-run-session -- "$0" --inside "$work" "$@" || status=$?
  exit $status
fi

work=$2 wordloom=$3 editor=$4 remote_keys=$5
readonly text="hello wayland world"
readonly app_log="$XDG_STATE_HOME/app.wordloom.Wordloom/logs/wordloom.log"
started=$SECONDS
pids=()

cleanup() {
  local status=$?
  # Newest first: the compositor, which ends XWayland, after its clients.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  exit "$status"
}
trap cleanup EXIT

# Says what failed and shows the logs, also from inside a check whose output is silenced (fd 3).
exec 3>&2
fail() {
  {
    echo "FAIL: $*"
    for file in mutter.log app.out editor.out keys.err; do
      [ -s "$work/$file" ] && { echo "--- $file"; tail -n 30 "$work/$file"; }
    done
    [ -s "$app_log" ] && { echo "--- wordloom.log"; tail -n 30 "$app_log"; }
  } >&3
  exit 1
}

# wait_for WHAT TENTHS COMMAND...: polls COMMAND every tenth of a second.
wait_for() {
  local what=$1 tenths=$2
  shift 2
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

mutter --headless --wayland --virtual-monitor 1280x800 --wayland-display=wordloom-wayland \
  >"$work/mutter.log" 2>&1 &
pids+=($!)
export WAYLAND_DISPLAY=wordloom-wayland
wait_for "mutter to start XWayland" 100 grep -q "Using public X11 display :" "$work/mutter.log"
DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/mutter.log" | head -n 1)
XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
export DISPLAY XAUTHORITY
wait_for "XWayland to answer" 100 xprop -root _NET_SUPPORTED
wait_for "the compositor's input service" 50 gdbus introspect --session --dest org.gnome.Mutter.RemoteDesktop \
  --object-path /org/gnome/Mutter/RemoteDesktop

# Wordloom itself speaks X11 through XWayland, told that the session is Wayland.
XDG_SESSION_TYPE=wayland "$wordloom" >"$work/app.out" 2>&1 &
app=$!
pids+=($app)
started_up() {
  kill -0 "$app" 2>/dev/null || fail "Wordloom ended at start-up"
  grep -q "session: Wayland (through XWayland)" "$app_log"
}
wait_for "Wordloom to start" 200 started_up

# The editor is a Wayland client; mapped last, it has the focus.
GDK_BACKEND=wayland "$editor" --title "Wayland editor" --text "$text" --out "$work/editor.txt" \
  >"$work/editor.out" 2>&1 &
pids+=($!)
wait_for "the editor's window" 100 test -e "$work/editor.txt.ready"

# Wayland hands a selection to the primary selection only when it follows real input: select the
# line with the virtual keyboard. Keys typed before the keyboard reaches the editor are lost, so
# the selection is typed again until XWayland sees it.
coproc keys { exec "$remote_keys" 2>"$work/keys.err"; }
pids+=($keys_PID)
read -r -t 10 answer <&"${keys[0]}" && [ "$answer" = ready ] || fail "no input session"
primary=""
for ((attempt = 0; attempt < 10; attempt++)); do
  echo "End Shift_L+Home" >&"${keys[1]}"
  read -r -t 10 answer <&"${keys[0]}" && [ "$answer" = done ] || fail "the keys were not typed"
  for ((poll = 0; poll < 5; poll++)); do
    sleep 0.2
    primary=$(timeout 2 xclip -o -selection primary 2>/dev/null || true)
    [ "$primary" = "$text" ] && break 2
  done
done
[ "$primary" = "$text" ] || fail "the primary selection holds \"$primary\", not the editor's selection"
echo "selection typed $((attempt + 1)) times, seen after $((SECONDS - started)) s;" \
  "X11 active window: $(xprop -root _NET_ACTIVE_WINDOW)"

"$wordloom" trigger >"$work/trigger.out" 2>&1 || fail "wordloom trigger failed: $(cat "$work/trigger.out")"
wait_for "the floating window" 100 xdotool search --all --onlyvisible --pid "$app" --name '^Wordloom$'
grep -qF "trigger_process_selected_text: simulated keys cannot reach the focused window: reading the primary selection" \
  "$app_log" || fail "the trigger did not turn to the primary selection"
grep -qF "trigger_process_selected_text: capture done, text_len=${#text}" "$app_log" ||
  fail "the capture did not get the ${#text} bytes of the selection"
echo "passed in $((SECONDS - started)) s"
