#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the .deb from it, then checks what a
# distribution would look at: the files and their places, executables without debug information, the menu entry and the metainfo, the
# command line finding the desktop application, and the package's control data and contents.
#   tests/packaging/install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app_id=app.wordloom.Wordloom
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# has_debug_information FILE: whether the executable FILE still carries its debug information.
has_debug_information() {
  readelf -S --wide "$1" | grep -q '\.debug_info'
}

# As the README says to install: stripped of the debug information the build keeps.
cmake --install "$build" --strip --prefix "$work/prefix" >/dev/null
for file in bin/wordloom libexec/wordloom/wordloom-desktop; do
  ! has_debug_information "$work/prefix/$file" || fail "installed with debug information: $file"
done
for file in bin/wordloom libexec/wordloom/wordloom-desktop share/applications/$app_id.desktop \
  share/icons/hicolor/32x32/apps/$app_id.png share/icons/hicolor/64x64/apps/$app_id.png \
  share/icons/hicolor/256x256/apps/$app_id.png share/icons/hicolor/scalable/apps/$app_id.svg \
  share/metainfo/$app_id.metainfo.xml; do
  [ -e "$work/prefix/$file" ] || fail "not installed: $file"
done
[ -x "$work/prefix/bin/wordloom" ] || fail "bin/wordloom is not executable"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/prefix/share/applications/$app_id.desktop" || fail "the menu entry does not validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$work/prefix/share/metainfo/$app_id.metainfo.xml" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log" >&2; fail "the metainfo does not validate"; }
fi
grep -qx "Exec=wordloom" "$work/prefix/share/applications/$app_id.desktop" || fail "the menu entry does not run wordloom"
"$work/prefix/bin/wordloom" --version | grep -q "^Wordloom " || fail "the installed command line does not run"
# Without a display the desktop cannot start, but it must be the desktop that says so, found in
# ../libexec/wordloom: the launcher's own complaint means it was not found.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/prefix/bin/wordloom" 2>&1 </dev/null || true)
case "$out" in *"is missing"*) fail "the installed wordloom does not find its desktop application: $out" ;; esac

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/wordloom_*_amd64.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libgtk-3-0 libwebkit2gtk-4.1-0 libayatana-appindicator3-1 libcurl4 libxtst6 fonts-noto-color-emoji; do
  case "$depends" in *"$needed"*) ;; *) fail "the package does not depend on $needed: $depends" ;; esac
done
[ "$(dpkg-deb -f "$deb" Package)" = wordloom ] || fail "package name"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/wordloom ./usr/libexec/wordloom/wordloom-desktop ./usr/share/applications/$app_id.desktop \
  ./usr/share/icons/hicolor/256x256/apps/$app_id.png ./usr/share/metainfo/$app_id.metainfo.xml; do
  grep -qx "$file" <<<"$contents" || fail "not in the package: $file"
done
if grep -v '^\./usr/' <<<"$contents" | grep -q .; then fail "the package installs outside /usr"; fi
dpkg-deb -x "$deb" "$work/unpacked"
for file in usr/bin/wordloom usr/libexec/wordloom/wordloom-desktop; do
  ! has_debug_information "$work/unpacked/$file" || fail "packaged with debug information: $file"
done
echo "install and package: ok"
