#!/usr/bin/env bash
# The suite installed into a temporary prefix and used from there, with
# nothing of the build tree or the caller's environment to lean on:
#   - every installed binary finds its libraries through a RUNPATH relative
#     to itself;
#   - control-container creates both controls by program identifier from the
#     system registry alone, and a user's entry still comes first;
#   - VantorConfig in demo mode, against the installed vantor-sim, fills all
#     sixteen tiles with the installed pictures;
#   - started from a folder without vantor.db, as from the menu, the
#     configurator makes the user's library from the sample once and says so;
#   - every program answers --version, all with the same version;
#   - every command has a manual page and every page renders without a
#     warning, man's or mandoc's; vantorctl --help works;
#   - the menu entry, the metadata and the icon are there and valid.
# usage: install_test.sh BUILD_DIR   (the layout comes in VANTOR_* variables)
set -euo pipefail
build="$1"
: "${CMAKE_COMMAND:=cmake}" "${VANTOR_BINDIR:?}" "${VANTOR_MODULEDIR:?}" "${VANTOR_DATADIR:?}"
: "${VANTOR_MANDIR:?}" "${VANTOR_SHAREDIR:?}" "${VANTOR_APP_ID:?}"

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}
step() { echo "install test: $*"; }

prefix="$work/prefix"
if ! "$CMAKE_COMMAND" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "cmake --install failed"
fi
bin="$prefix/$VANTOR_BINDIR"
modules="$prefix/$VANTOR_MODULEDIR"
data="$prefix/$VANTOR_DATADIR"
man1="$prefix/$VANTOR_MANDIR/man1"
share="$prefix/$VANTOR_SHAREDIR"

unset LD_LIBRARY_PATH VANTOR_REGISTRY QT_PLUGIN_PATH
for v in $(compgen -e); do
  case "$v" in VANTOR_COM*) unset "$v" ;; esac
done
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME/vantor"

step "RUNPATH of every installed binary is relative to it"
elves=0
while IFS= read -r -d '' f; do
  [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  elves=$((elves + 1))
  dyn="$(readelf -d "$f")"
  ! grep -q '(RPATH)' <<<"$dyn" || fail "$f uses RPATH instead of RUNPATH"
  while IFS= read -r entry; do
    case "$entry" in
      '$ORIGIN' | '$ORIGIN/'*) ;;
      *) fail "$f searches $entry for libraries" ;;
    esac
  done < <(sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' <<<"$dyn" | tr ':' '\n')
done < <(find "$prefix" -type f -print0)
[ "$elves" -gt 0 ] || fail "no binaries were installed"
for p in VantorConfig vantorctl vantor-sim control-container vantor-regsvr vantor-sampledb vantor-setup; do
  [ -x "$bin/$p" ] || fail "$p is not in $bin"
done
for m in QZ5Parser.so Pictile.so libvantorhost.so; do
  [ -e "$modules/$m" ] || fail "$m is not in $modules"
done

step "control-container from the system registry alone"
members="$(printf 'members\n' | "$bin/control-container" QZ5PARSER.QZ5ParserCtrl.1 2>&1)" ||
  fail "control-container QZ5PARSER.QZ5ParserCtrl.1: $members"
grep -q '^3 method Connect()$' <<<"$members" || fail "no Connect member in: $members"
[ "$(tail -n 1 <<<"$members")" = "=" ] || fail "members did not end with '=': $members"
members="$(printf 'members\n' | "$bin/control-container" PICTILE.PictileCtrl.1 2>&1)" ||
  fail "control-container PICTILE.PictileCtrl.1: $members"
[ "$(tail -n 1 <<<"$members")" = "=" ] || fail "Pictile's members did not end with '=': $members"
[ ! -e "$XDG_DATA_HOME/vantor/registry" ] || fail "a user registry appeared: $XDG_DATA_HOME/vantor/registry"
grep -rq "^module=$prefix" "$modules/registry" && fail "the system registry records absolute module paths"

# A user's own entry for the same program identifier is read first: one that
# names a missing module makes creation fail with that module's name.
progid=QZ5PARSER.QZ5ParserCtrl.1
clsid="$(head -n 1 "$modules/registry/progids/$progid")"
user_reg="$XDG_DATA_HOME/vantor/registry"
mkdir -p "$user_reg/progids" "$user_reg/classes"
printf '%s\n' "$clsid" >"$user_reg/progids/$progid"
sed 's|^module=.*|module=/nonexistent/QZ5Parser.so|' "$modules/registry/classes/$clsid.class" \
  >"$user_reg/classes/$clsid.class"
if out="$(printf 'members\n' | "$bin/control-container" "$progid" 2>&1)"; then
  fail "the user's entry was passed over: $out"
fi
grep -q /nonexistent/QZ5Parser.so <<<"$out" || fail "unexpected failure with a user entry: $out"
rm -rf "$user_reg"

step "VantorConfig in demo mode against vantor-sim"
run="$work/run"
mkdir -p "$run"
# The simulator runs until its standard input ends: fed from a pipe this
# script holds, it stops with the script.
mkfifo "$work/sim.in" "$work/sim.out"
"$bin/vantor-sim" --nvram "$run/nvram" <"$work/sim.in" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
exec {sim_in}>"$work/sim.in"
exec {sim_out}<"$work/sim.out"
IFS= read -r -t 10 first <&"$sim_out" || fail "vantor-sim did not start: $(cat "$work/sim.err")"
pty="${first#PTY }"
[ "$pty" != "$first" ] || fail "vantor-sim printed '$first'"
cat <&"$sim_out" >/dev/null &
printf '[Communications]\nCOM Port= 1\n' >"$XDG_CONFIG_HOME/vantor/VantorConfig.ini"
cp "$data/vantor.db" "$run/vantor.db"
status=0
(cd "$run" && VANTOR_COM1="$pty" VANTOR_DEMO=1 VANTOR_DEMO_DIR="$run/shots" VANTOR_DEMO_TIMEOUT=60 \
  "$bin/VantorConfig" >"$work/demo.out" 2>"$work/demo.err") || status=$?
[ "$status" -eq 0 ] || fail "VantorConfig demo ended with $status: $(cat "$work/demo.err")"
grep -q 'all sixteen tiles filled' "$work/demo.err" || fail "tiles not filled: $(cat "$work/demo.err")"
pictures="$(sed -n 's/^demo: tile pictures: //p' "$work/demo.err")"
for p in Squarewave.ico Sinewave.ico NumericDisplay.ico; do
  grep -qw "$p" <<<"$pictures" || fail "no tile shows $p (tiles: $pictures)"
done
[ -s "$run/shots/main-window.png" ] || fail "no screenshot"
! grep -q '^demo: status bar: Parameter library' "$work/demo.err" ||
  fail "the working folder's vantor.db was passed over: $(cat "$work/demo.err")"

step "started from the home folder (as from the menu): the user's library, made from the sample once"
user_db="$XDG_DATA_HOME/vantor/vantor.db"
[ ! -e "$user_db" ] || fail "$user_db was made before it was needed"
notice="demo: status bar: Parameter library $user_db made from the sample $data/vantor.db"
for round in first second; do
  status=0
  (cd "$HOME" && VANTOR_COM1="$pty" VANTOR_DEMO=1 VANTOR_DEMO_DIR="$run/shots" VANTOR_DEMO_TIMEOUT=60 \
    "$bin/VantorConfig" >"$work/demo.out" 2>"$work/demo.err") || status=$?
  [ "$status" -eq 0 ] || fail "VantorConfig from the home folder ended with $status: $(cat "$work/demo.err")"
  if [ "$round" = first ]; then
    grep -qxF "$notice" "$work/demo.err" || fail "no notice of the new library: $(cat "$work/demo.err")"
    cmp -s "$user_db" "$data/vantor.db" || fail "$user_db is not the sample"
  else
    ! grep -q '^demo: status bar: Parameter library' "$work/demo.err" || fail "the notice came again"
  fi
done
records="$(cd "$HOME" && "$bin/vantorctl" records list 2>&1)" || fail "vantorctl records list: $records"
[ -n "$records" ] || fail "vantorctl records list found no records in the user's library"
exec {sim_in}>&-

step "every program answers --version with one version"
versions=""
for p in "$bin"/*; do
  name="$(basename "$p")"
  out="$("$p" --version 2>&1)" || fail "$name --version failed: $out"
  [[ "$out" =~ ^$name\ [0-9]+\.[0-9]+\.[0-9]+[^\ ]*$ ]] || fail "$name --version printed: $out"
  versions+="${out#"$name "}"$'\n'
done
[ "$(sort -u <<<"$versions" | grep -c .)" -eq 1 ] || fail "the programs print different versions: $versions"
if [ -n "${VANTOR_EXPECTED_VERSION:-}" ]; then
  [ "$(head -n 1 <<<"$versions")" = "$VANTOR_EXPECTED_VERSION" ] ||
    fail "the programs print $(head -n 1 <<<"$versions"), the build is $VANTOR_EXPECTED_VERSION"
fi

step "manual pages"
for p in "$bin"/*; do
  [ -f "$man1/$(basename "$p").1" ] || fail "$(basename "$p") has no manual page in $man1"
done
pages=0
for page in "$man1"/*.1; do
  pages=$((pages + 1))
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)" ||
    fail "man -l $page failed: $warnings"
  [ -z "$warnings" ] || fail "$page: $warnings"
  lint="$(mandoc -T lint "$page" 2>&1)" || true
  [ -z "$lint" ] || fail "mandoc -T lint $page: $lint"
  text="$(MANWIDTH=80 man -l "$page" 2>/dev/null)"
  grep -q '^NAME' <<<"$text" || fail "$page renders without a NAME section"
done
[ "$pages" -ge 6 ] || fail "only $pages manual pages"
if [ -x "$bin/vantorctl" ]; then
  "$bin/vantorctl" --help >"$work/vantorctl.help" || fail "vantorctl --help failed"
  [ -s "$work/vantorctl.help" ] || fail "vantorctl --help printed nothing"
fi

step "menu entry, metadata and icon"
desktop="$share/applications/$VANTOR_APP_ID.desktop"
desktop-file-validate "$desktop" || fail "$desktop does not validate"
grep -q '^Exec=VantorConfig %f$' "$desktop" || fail "$desktop does not start VantorConfig with a file"
grep -q '^MimeType=text/x-vantor-settings;$' "$desktop" || fail "$desktop does not open settings files"
mime="$share/mime/packages/$VANTOR_APP_ID.xml"
[ -s "$mime" ] || fail "no settings file type $mime"
# The type as the shared MIME database reads it: *.vantor by name, a
# written .txt file by its first line.
mkdir -p "$work/mime/packages"
cp "$mime" "$work/mime/packages/"
update-mime-database "$work/mime" || fail "update-mime-database refused $mime"
grep -q '^text/x-vantor-settings:\*\.vantor$' "$work/mime/globs" || fail "*.vantor is not a settings file"
grep -q 'text/x-vantor-settings' "$work/mime/magic" || fail "a written .txt file is not recognised"
appstreamcli validate --no-net "$share/metainfo/$VANTOR_APP_ID.metainfo.xml" ||
  fail "the metainfo does not validate"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ -s "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
for s in 16 32 48 64 128 256; do
  [ -s "$share/icons/hicolor/${s}x${s}/apps/$icon.png" ] || fail "no ${s}px icon $icon"
done

step "all passed"
