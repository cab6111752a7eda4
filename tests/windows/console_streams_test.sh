#!/usr/bin/env bash
# wordloom.com's standard streams under wine carry bytes as they are: input after a Ctrl+Z byte
# still arrives (the C runtime's text mode would end the input there), and output keeps LF line
# ends (text mode would write CRLF).
#   console_streams_test.sh WORDLOOM_COM
set -euo pipefail
com=$(realpath "$1")
here="$(cd "$(dirname "$0")/../.." && pwd)"
run() { "$here/scripts/wine-run" "$@"; }
fail() { echo "console_streams_test: $*" >&2; exit 1; }

# Arguments that are valid JSON up to the Ctrl+Z byte and invalid with what follows it: only a
# program that reads past it finds them invalid.
status=0
err=$(printf '{"actionId": 5}\x1a trailing' | run "$com" invoke toggle_action_favorite - 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "invoke ended with $status: $err"
[[ "$err" == "invalid JSON arguments: "* ]] || fail "the input stopped at the Ctrl+Z byte: $err"

version=$(run "$com" --version | od -An -c | tr -s ' ')
[[ "$version" == *'\n'* && "$version" != *'\r'* ]] || fail "--version was not written with LF alone: $version"
echo "console_streams_test: input read past Ctrl+Z, output with LF line ends"
