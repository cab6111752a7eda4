#!/usr/bin/env bash
# The Windows installer under wine, in a wine folder of its own (a new user profile): a silent
# per-user install of programs without debug information, the installed program answers, the
# Start-menu entry exists, the program folder is added to the user's PATH (kept as it was
# otherwise); then a silent uninstall removes what was installed, PATH's entry included, and
# leaves the user's settings.
#   installer_test.sh INSTALLER VERSION OBJDUMP
set -euo pipefail
installer=$(realpath "$1")
version=$2
objdump=$3
here="$(cd "$(dirname "$0")/../.." && pwd)"

export WORDLOOM_WINEPREFIX
WORDLOOM_WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/wordloom-installer.XXXXXX")
trap 'WINEPREFIX="$WORDLOOM_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$WORDLOOM_WINEPREFIX"' EXIT
run() { "$here/scripts/wine-run" "$@"; }
fail() { echo "installer_test: $*" >&2; exit 1; }

# The user's PATH as the registry holds it (unexpanded), or nothing.
user_path() {
  run reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]* *//p'
}

run wineboot --init >/dev/null 2>&1
readonly own_path='C:\tools;%USERPROFILE%\bin'
run reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$own_path" /f >/dev/null
run "$installer" /S
profile=$(ls -d "$WORDLOOM_WINEPREFIX"/drive_c/users/*/AppData | grep -v /Public/ | head -1)
program_dir="$profile/Local/Programs/Wordloom"
for file in wordloom.exe wordloom.com WebView2Loader.dll Uninstall.exe; do
  [ -f "$program_dir/$file" ] || fail "not installed: $file"
done
for file in wordloom.exe wordloom.com; do
  ! "$objdump" -h "$program_dir/$file" | grep -q '\.debug_' || fail "$file was installed with debug information"
done
windows_program_dir=$(run winepath -w "$program_dir" | tr -d '\r')
[ "$(user_path)" = "$own_path;$windows_program_dir" ] || fail "PATH after the install: '$(user_path)'"
[ -f "$profile/Roaming/Microsoft/Windows/Start Menu/Programs/Wordloom.lnk" ] || fail "no Start-menu entry"
run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\app.wordloom.Wordloom' /v DisplayVersion |
  grep -q "$version" || fail "no uninstall entry with version $version"

answer=$(run "$program_dir/wordloom.com" --version | tr -d '\r')
[ "$answer" = "Wordloom $version" ] || fail "the installed program answered '$answer'"

# The user's settings, written by the installed program itself.
run "$program_dir/wordloom.com" invoke save_settings '{"settings": {"theme": "dark"}}' >/dev/null
settings="$profile/Roaming/app.wordloom.Wordloom/wordloom-settings.json"
[ -f "$settings" ] || fail "the program wrote no settings file"

# The uninstaller copies itself away and returns; wait (bounded) for all it does, the folder
# first and the user's PATH last.
start_menu_entry="$profile/Roaming/Microsoft/Windows/Start Menu/Programs/Wordloom.lnk"
run "$program_dir/Uninstall.exe" /S
for _ in $(seq 1 100); do
  [ ! -e "$program_dir" ] && [ ! -e "$start_menu_entry" ] && [ "$(user_path)" = "$own_path" ] && break
  sleep 0.2
done
[ ! -e "$program_dir" ] || fail "the program folder is still there: $(ls "$program_dir")"
[ ! -e "$start_menu_entry" ] || fail "the Start-menu entry is still there"
if run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\app.wordloom.Wordloom' >/dev/null 2>&1; then
  fail "the uninstall entry is still there"
fi
grep -q '"theme": *"dark"' "$settings" || fail "the settings did not survive the uninstall"
[ "$(user_path)" = "$own_path" ] || fail "PATH after the uninstall: '$(user_path)'"
echo "installer_test: installed stripped, on PATH, answered, uninstalled; settings and the rest of PATH kept"
