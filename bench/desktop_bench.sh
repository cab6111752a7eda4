#!/usr/bin/env bash
# Launch timing and idle memory of the desktop application, in a private session with the
# compositor and without it. Prints one JSON report per session.
#
#   bench/desktop_bench.sh [BUILD_DIR] [RUNS]      (defaults: build, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-10}
probe="$build/tests/linux/desktop_probe"
if [ ! -x "$probe" ]; then
  echo "desktop_bench: build $probe first (cmake --build $build --target desktop_probe)" >&2
  exit 66
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
for mode in composited plain; do
  session=()
  [ "$mode" = plain ] && session=(--no-compositor)
  WORDLOOM_BENCH_COMPOSITOR=$mode scripts/with-test-session "${session[@]}" -- "$probe" --runs "$runs" --out "$report" \
    >/dev/null 2>&1
  cat "$report"
done
