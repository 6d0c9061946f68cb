#!/usr/bin/env bash
# Builds the Debian package of the build with CPack into a scratch folder and checks it as
# Debian's tools see it: the files it installs and their owners and modes, its control
# fields (version, computed and run-time dependencies, description), and lintian's verdict
# (no error; the warnings are printed).
# Usage: package_test.sh BUILD_DIR VERSION [molan-workbench]
set -euo pipefail
build=$(cd "$1" && pwd) version=$2 workbench=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work") > "$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb=$(find "$work" -maxdepth 1 -name "molan_${version}_*.deb")
[ -f "$deb" ] || fail "cpack wrote no molan_${version}_*.deb: $(cat "$work/cpack.log")"

# The files, with owner and mode: programs 0755, everything else 0644, folders 0755, all root's.
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' > "$work/files.txt"
expected=(
  usr/bin/molan usr/bin/molan-cli usr/share/molan/molan.model usr/share/molan/docs/帮助.md
  usr/share/molan/docs/images/01-welcome.png usr/share/applications/molan.desktop
  usr/share/icons/hicolor/scalable/apps/molan.svg usr/share/man/man1/molan.1.gz
  usr/share/man/man1/molan-cli.1.gz usr/share/man/zh_CN/man1/molan.1.gz
  usr/share/man/zh_CN/man1/molan-cli.1.gz usr/share/doc/molan/copyright
  usr/share/doc/molan/changelog.gz
)
for size in 16 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/molan.png"); done
[ -n "$workbench" ] && expected+=(usr/bin/molan-workbench usr/share/applications/molan-workbench.desktop)
for file in "${expected[@]}"; do
  grep -qE " \./$file\$" "$work/files.txt" || fail "the package lacks /$file"
done
while read -r mode owner path; do
  case "$mode:$path" in
    d*) want=drwxr-xr-x ;;
    *:./usr/bin/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
  [ "$owner" = root/root ] || fail "$path belongs to $owner, not root/root"
done < "$work/files.txt"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = molan ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
depends=$(field Depends)
for dependency in fonts-wqy-microhei qt6-translations-l10n libqt6widgets6 libicu libfmt; do
  grep -q "$dependency" <<< "$depends" || fail "Depends lacks $dependency: $depends"
done
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ "$(field Section)" = text ] || fail "section $(field Section), not text"
for words in 'counts the words of a Chinese plain text' '墨岚统计中文纯文本的词频'; do
  grep -qF "$words" <<< "$(field Description)" ||
    fail "the description is not in English and Chinese: $(field Description)"
done

# lintian: errors fail; warnings are listed.
lintian --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors"; fi
echo "$(basename "$deb"): $(wc -l < "$work/files.txt") entries, lintian without errors"
