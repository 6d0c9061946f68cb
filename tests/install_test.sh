#!/usr/bin/env bash
# Installs the build into a scratch prefix, as `cmake --install` does for a user, and runs
# the installed molan-cli on a real Chinese text: it finds its model in share/molan/ and
# prints what the build folder's molan-cli prints. Checks the installed layout, the menu
# entries with desktop-file-validate, and the error that names both places of the model.
# Usage: install_test.sh BUILD_DIR TEXT [molan-workbench]
set -euo pipefail
build=$(cd "$1" && pwd) text=$2 workbench=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"

expected=(
  bin/molan bin/molan-cli share/molan/molan.model share/molan/docs/帮助.md
  share/molan/docs/images/01-welcome.png share/applications/molan.desktop
  share/icons/hicolor/scalable/apps/molan.svg share/man/man1/molan.1.gz
  share/man/man1/molan-cli.1.gz share/man/zh_CN/man1/molan.1.gz
  share/man/zh_CN/man1/molan-cli.1.gz share/doc/molan/copyright share/doc/molan/changelog.gz
)
for size in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/molan.png"); done
[ -n "$workbench" ] && expected+=(bin/molan-workbench share/applications/molan-workbench.desktop)
for file in "${expected[@]}"; do [ -f "$prefix/$file" ] || fail "cmake --install did not install $file"; done
for program in molan molan-cli molan-draw $workbench; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
[ -e "$prefix/bin/molan.model" ] && fail "the model was installed in bin/"

# The same count from the installed copy as from the build folder, on the same text.
printf '的\n了\n' > "$work/stop.txt"
for arguments in "" "--tag-names --stop $work/stop.txt" "--tokens --threads 1"; do
  # shellcheck disable=SC2086  # the arguments are words on purpose
  "$build/bin/molan-cli" $arguments "$text" > "$work/built.out" 2> "$work/built.err"
  # shellcheck disable=SC2086
  (cd / && "$prefix/bin/molan-cli" $arguments "$text") > "$work/installed.out" 2> "$work/installed.err" ||
    fail "installed molan-cli $arguments failed: $(cat "$work/installed.err")"
  [ -s "$work/built.out" ] || fail "molan-cli $arguments printed nothing"
  cmp -s "$work/built.out" "$work/installed.out" ||
    fail "installed molan-cli $arguments prints another table than the build folder's"
  cmp -s "$work/built.err" "$work/installed.err" ||
    fail "installed molan-cli $arguments prints other totals: $(cat "$work/installed.err")"
done

# The installed molan-cli draws its pictures with the installed molan-draw.
(cd / && "$prefix/bin/molan-cli" --cloud "$work/cloud.svg" --top 10 "$text") > /dev/null 2> "$work/cloud.err" ||
  fail "installed molan-cli --cloud failed: $(cat "$work/cloud.err")"
grep -q '<text' "$work/cloud.svg" || fail "installed molan-cli --cloud drew no word"

# Without its model a copy of the program says where it looked, and fails.
mkdir -p "$work/bare/bin"
cp "$prefix/bin/molan-cli" "$work/bare/bin/"
if "$work/bare/bin/molan-cli" "$text" > /dev/null 2> "$work/bare.err"; then
  fail "molan-cli without a model succeeded"
fi
grep -qF "molan-cli: model error: no model file at '$work/bare/bin/molan.model' nor at '$work/bare/share/molan/molan.model'" "$work/bare.err" ||
  fail "the error without a model does not name both places: $(cat "$work/bare.err")"

# The menu entries are valid; hints (such as two main categories, Office and Education,
# which is what we mean) are not faults.
for entry in "$prefix"/share/applications/*.desktop; do
  desktop-file-validate "$entry" > "$work/validate.txt" 2>&1 || fail "$(cat "$work/validate.txt")"
  if grep -v ': hint: ' "$work/validate.txt" | grep -q .; then fail "$(cat "$work/validate.txt")"; fi
done
echo "installed into $prefix and ran molan-cli from there: same output"
