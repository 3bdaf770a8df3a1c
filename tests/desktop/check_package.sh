#!/usr/bin/env bash
# check_package.sh BUILD_DIR SOURCE_DIR: makes the Debian package of the build
# tree and checks it as Debian's tools and a desktop see it.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The package, made from the install rules without building anything again.
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/kestrov64_*_*.deb)
echo "package: $(basename "$deb")"

# lintian: no error; the warnings are listed.
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>/dev/null || true
grep -v '^N:' "$scratch/lintian.log" || true
if grep -q '^E:' "$scratch/lintian.log"; then fail "lintian reports errors"; fi

# What it must carry.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
for path in /usr/bin/kestrov64 /usr/share/applications/kestrov64.desktop \
  /usr/share/icons/hicolor/scalable/apps/kestrov64.svg /usr/share/icons/hicolor/48x48/apps/kestrov64.png \
  /usr/share/icons/hicolor/256x256/apps/kestrov64.png /usr/share/dbus-1/services/org.orvanti.Kestrov64.service \
  /usr/share/man/man1/kestrov64.1.gz /usr/share/kestrov64/manual/manual.md \
  /usr/share/metainfo/org.orvanti.Kestrov64.metainfo.xml /usr/share/mime/packages/kestrov64.xml \
  /usr/share/kestrov64/form_tank.bmp /usr/share/kestrov64/How_it_Works.html \
  /usr/share/doc/kestrov64/copyright /usr/share/doc/kestrov64/changelog.gz; do
  grep -qx "$path" "$scratch/contents" || fail "the package lacks $path"
done
# The manual's pictures travel with it.
for picture in $(grep -o '([A-Za-z0-9_.-]*\.png)' "$source/docs/manual/manual.md" | tr -d '()' | sort -u); do
  grep -qx "/usr/share/kestrov64/manual/$picture" "$scratch/contents" || fail "the package lacks the manual's $picture"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libqt6widgets6*) ;; *) fail "Depends was not read off the binary: $depends" ;; esac

# Unpacked, the program answers.
dpkg-deb -x "$deb" "$scratch/root"
version=$("$scratch/root/usr/bin/kestrov64" --version)
echo "unpacked: $version"
[ "$version" = "Kestrov64 $(dpkg-deb -f "$deb" Version)" ] || fail "--version says '$version'"
grep -qx 'Exec=/usr/bin/kestrov64 %f' "$scratch/root/usr/share/applications/kestrov64.desktop" ||
  fail "the desktop entry does not start /usr/bin/kestrov64 with a file"
grep -qx 'Exec=/usr/bin/kestrov64 --automation' "$scratch/root/usr/share/dbus-1/services/org.orvanti.Kestrov64.service" ||
  fail "the activation file does not start /usr/bin/kestrov64"

desktop-file-validate "$scratch/root/usr/share/applications/kestrov64.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/org.orvanti.Kestrov64.metainfo.xml" ||
  fail "appstreamcli validate"

# The man page lists every option of --help.
zcat "$scratch/root/usr/share/man/man1/kestrov64.1.gz" | sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\,//g; s/\\\///g' >"$scratch/man.txt"
for option in $("$scratch/root/usr/bin/kestrov64" --help | grep -oE '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | tr -d ' ,' | sort -u); do
  grep -qe "$option" "$scratch/man.txt" || fail "the man page lacks $option"
done

# The desktop's MIME database knows the program's files, by name and, for the
# register patterns that share .pat with the GIMP's, by their first bytes.
mkdir -p "$scratch/data/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$scratch/root/usr/share/mime/packages/kestrov64.xml" "$scratch/data/mime/packages/"
XDG_DATA_HOME="$scratch/data" XDG_DATA_DIRS="$scratch/data" update-mime-database "$scratch/data/mime"
printf '\x041.13' >"$scratch/form.kv64"
printf '\x046.00\x00\x00\x00\x00' >"$scratch/bench.tst"
{ printf '\x0cKestrov 1.01'; head -c 120 /dev/zero; } >"$scratch/words.pat"
{ printf '\x0eKestrov 1.01FP'; head -c 240 /dev/zero; } >"$scratch/floats.pat"
{ head -c 20 /dev/zero; printf 'GPAT'; } >"$scratch/gimp.pat"
check_type() {
  local got
  got=$(XDG_DATA_HOME="$scratch/data" XDG_DATA_DIRS="$scratch/data" xdg-mime query filetype "$scratch/$1")
  echo "$1: $got"
  [ "$got" = "$2" ] || fail "$1 is $got, not $2"
}
check_type form.kv64 application/x-kestrov64-document
check_type bench.tst application/x-kestrov64-configuration
check_type words.pat application/x-kestrov64-pattern
check_type floats.pat application/x-kestrov64-pattern
check_type gimp.pat image/x-gimp-pat
desktop_types=$(sed -n 's/^MimeType=//p' "$scratch/root/usr/share/applications/kestrov64.desktop")
for type in application/x-kestrov64-document application/x-kestrov64-configuration application/x-kestrov64-pattern; do
  case "$desktop_types" in *"$type;"*) ;; *) fail "the desktop entry does not claim $type" ;; esac
done
echo "package checks passed"
