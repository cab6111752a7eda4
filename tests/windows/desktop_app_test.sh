#!/usr/bin/env bash
# The desktop program under wine, on the private X session, in a wine folder of its own:
#   - with the stand-in WebView2 loader beside it, it starts (tray, page host, hotkey), and a
#     second launch makes the running copy show its settings window and exits with 0;
#   - with the real loader and no WebView2 runtime (as under wine), it says plainly that the
#     runtime is missing and exits with 1 once the user answers.
#   desktop_app_test.sh WORDLOOM_EXE STANDIN_LOADER REAL_LOADER
set -euo pipefail
exe=$(realpath "$1")
standin=$(realpath "$2")
real_loader=$(realpath "$3")
here="$(cd "$(dirname "$0")/../.." && pwd)"
[ -n "${DISPLAY:-}" ] || { echo "desktop_app_test: needs an X display (scripts/with-test-session)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wordloom-desktop.XXXXXX")
export WORDLOOM_WINEPREFIX="$work/wine"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX="$WORDLOOM_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
run() { "$here/scripts/wine-run" "$@"; }
fail() { echo "desktop_app_test: $*" >&2; exit 1; }
# wait_for_window NAME: a window with exactly this title appears (bounded).
wait_for_window() {
  for _ in $(seq 1 150); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
# answer_dialog NAME KEY PID: types KEY into the window titled NAME until PID ends (bounded).
# Searching walks every window; one that wine destroys meanwhile makes xdotool fail with
# BadWindow, so each step is retried rather than trusted once.
answer_dialog() {
  for _ in $(seq 1 100); do
    kill -0 "$3" 2>/dev/null || return 0
    local id
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && timeout 5 xdotool windowactivate --sync "$id" key "$2" 2>/dev/null || true
    sleep 0.2
  done
  return 1
}

run wineboot --init >/dev/null 2>&1

# ---- a running copy, and a second launch ----
mkdir -p "$work/app"
cp "$exe" "$work/app/wordloom.exe"
cp "$standin" "$work/app/WebView2Loader.dll"
# Two launches: whichever claims the place first keeps running, the other asks it to show its
# settings window and exits with 0 (which one wins does not matter).
run "$work/app/wordloom.exe" >"$work/first.log" 2>&1 &
pids+=($!)
run "$work/app/wordloom.exe" >"$work/second.log" 2>&1 &
pids+=($!)
ended=""
for _ in $(seq 1 300); do
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || ended=$pid; done
  [ -n "$ended" ] && break
  sleep 0.2
done
[ -n "$ended" ] || fail "neither launch handed over to the other"
status=0
wait "$ended" || status=$?
[ "$status" -eq 0 ] || fail "the later launch ended with $status: $(cat "$work"/*.log)"
wait_for_window "Wordloom Settings" || fail "the running copy showed no settings window"
for pid in "${pids[@]}"; do
  [ "$pid" = "$ended" ] || kill -0 "$pid" 2>/dev/null || fail "the running copy ended: $(cat "$work"/*.log)"
done
WINEPREFIX="$WORDLOOM_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
pids=()

# ---- no WebView2 runtime ----
mkdir -p "$work/bare"
cp "$exe" "$work/bare/wordloom.exe"
cp "$real_loader" "$work/bare/WebView2Loader.dll"
run "$work/bare/wordloom.exe" >"$work/bare.log" 2>&1 &
pids+=($!)
wait_for_window "Wordloom" || fail "no message about the missing runtime"
# "No": do not open the download page.
answer_dialog "Wordloom" n "${pids[0]}" || fail "the program did not end after the answer"
status=0
wait "${pids[0]}" || status=$?
pids=()
[ "$status" -eq 1 ] || fail "without the runtime the program ended with $status, not 1"
echo "desktop_app_test: second launch shows the settings; a missing runtime is reported"
