#!/usr/bin/env bash
# scripts/windows-deps on a machine without the tools the Windows build needs: it names what is
# missing and fails (so the build stops there, and scripts/test skips the Windows phase saying
# why), instead of going on to a configure step that cannot succeed. Runs on a copy of the script,
# with the source packages already in place, and a PATH holding only the basic tools.
#   windows_deps_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/wordloom-windows-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "windows_deps_test: $*" >&2; exit 1; }

mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/windows-deps" "$work/tree/scripts/"
deps="$work/tree/build-windows/deps"
pcre2=$(sed -n 's/^PCRE2_VERSION=\(.*\)-[^-]*$/\1/p' "$work/tree/scripts/windows-deps")
httplib=$(sed -n 's/^HTTPLIB_VERSION=\(.*\)-[^-]*$/\1/p' "$work/tree/scripts/windows-deps")
mkdir -p "$deps/pcre2-$pcre2" "$deps/cpp-httplib-$httplib"
for tool in bash sed cut ls rm mkdir dirname cat sha512sum; do ln -s "$(command -v "$tool")" "$work/bin/"; done

status=0
out=$(PATH="$work/bin" "$work/tree/scripts/windows-deps" --missing) || status=$?
[ "$status" -ne 0 ] || fail "--missing succeeded without mingw-w64 and dotnet"
for needed in "mingw-w64" "the dotnet client" "dpkg-source"; do
  [[ "$out" == *"$needed"* ]] || fail "--missing does not name $needed: $out"
done

status=0
out=$(PATH="$work/bin" "$work/tree/scripts/windows-deps" 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "windows-deps succeeded without the dotnet client: $out"
[[ "$out" == *"the Windows build needs"*"the dotnet client"* ]] || fail "no plain reason: $out"
echo "windows_deps_test: the missing tools are named, and the fetch stops"
