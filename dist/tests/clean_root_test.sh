#!/usr/bin/env bash
# The Debian packages built and used in a clean Debian 12 root, so that
# nothing of this machine stands in for what the packages declare:
#   - scripts/package --clean-root builds them in a fresh debootstrap minbase
#     root holding only what Build-Depends names;
#   - their version grows with the commits (newer than the changelog's);
#   - installed there with their Depends alone, debian/tests (the package's
#     autopkgtest) runs the installed programs as an ordinary user;
#   - the layout: no generic /usr/bin/setup, the registry beside the modules.
# usage: clean_root_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src="$1"
work="$2"
fail() {
  echo "clean root test: $*" >&2
  exit 1
}
step() { echo "clean root test: $*"; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot and mounts): run the tests as root, as CI does"
command -v debootstrap >/dev/null || fail "debootstrap is missing: scripts/install-deps installs it"
mkdir -p "$work"
out="$work/packages"

step "building the packages in a clean root"
start=$SECONDS
VANTOR_CLEAN_ROOT_DIR="$work" "$src/scripts/package" --clean-root "$out" || fail "the package build failed"
step "built in $((SECONDS - start)) s"
root="$work/root"
debs=()
for f in "$out"/*.deb; do
  case "$f" in *-dbgsym_*) ;; *) debs+=("$f") ;; esac
done
[ ${#debs[@]} -gt 0 ] || fail "no packages in $out"
for p in vantor libvantor-controls vantor-designer-plugins; do
  ls "$out/${p}_"*.deb >/dev/null 2>&1 || fail "no $p package in $out"
done

version="$(dpkg-deb -f "$(ls "$out"/vantor_*.deb)" Version)"
base="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  dpkg --compare-versions "$version" gt "$base" || fail "the build's version $version is not newer than $base"
  [[ "$version" == "$base+git$(git -C "$src" rev-list --count HEAD)."* ]] ||
    fail "version $version does not count the commits"
fi

step "installing $version there with its Depends and the tests' ones"
rm -rf "$root/build/debs" "$root/build/tests"
mkdir -p "$root/build/debs"
cp "${debs[@]}" "$root/build/debs/"
cp -r "$src/debian/tests" "$root/build/tests"
# The tests' Depends, less the packages just built.
test_depends="$(sed -n 's/^Depends: *//p' "$src/debian/tests/control" | tr ',' '\n' | tr -d ' ' |
  grep -vxE 'vantor|libvantor-controls|vantor-designer-plugins|@' | tr '\n' ' ')"
# shellcheck disable=SC2086  # a list of package names
"$src/scripts/in-root" "$root" "$work" /bin/sh -c "DEBIAN_FRONTEND=noninteractive apt-get -q install -y \
  --no-install-recommends /build/debs/*.deb $test_depends" >"$work/install.log" 2>&1 ||
  fail "installing the packages failed: $(tail -n 20 "$work/install.log")"

step "the layout"
[ ! -e "$root/usr/bin/setup" ] || fail "/usr/bin/setup is installed"
[ -x "$root/usr/bin/vantor-setup" ] || fail "vantor-setup is not installed"
compgen -G "$root/usr/lib/*/vantor/registry/progids/QZ5PARSER.QZ5ParserCtrl.1" >/dev/null ||
  fail "the system registry is not under /usr/lib/<multiarch>/vantor"
[ ! -e "$root/usr/share/vantor/registry" ] || fail "a registry is under /usr/share/vantor"

step "debian/tests as an ordinary user"
for t in $(sed -n 's/^Tests: *//p' "$src/debian/tests/control"); do
  "$src/scripts/in-root" "$root" "$work" /bin/sh -c "rm -rf /tmp/autopkgtest-$t && mkdir -m 0755 /tmp/autopkgtest-$t &&
    chown 65534:65534 /tmp/autopkgtest-$t && cd /tmp/autopkgtest-$t &&
    setpriv --reuid=65534 --regid=65534 --clear-groups env AUTOPKGTEST_TMP=/tmp/autopkgtest-$t \
      bash /build/tests/$t" || fail "debian/tests/$t failed as an ordinary user"
done
step "all passed"
