#!/usr/bin/env bash
# The manual pages agree with the programs: every option that `molan-cli --help` or the help
# of one of its subcommands lists is described in the English and in the Chinese page, and
# the pages describe no option that molan-cli does not have. molan's pages describe its one
# option. Every page, as installed, is set by man without a warning.
# Usage: manual_pages_test.sh BUILD_DIR PACKAGING_DIR
set -euo pipefail
build=$(cd "$1" && pwd) packaging=$(cd "$2" && pwd)
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The options of a text: "-h", "--stop-encoding", …; in a page, roff writes "-" as "\-".
options_in() { sed -e 's/\\f[BIRP]//g' -e 's/\\%//g' -e 's/\\-/-/g' "$1" | grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' |
  grep -oE -- '--?[[:alpha:]][[:alnum:]-]*' | sort -u; }

# The options of molan-cli and of each of its subcommands.
"$build/bin/molan-cli" --help > "$build/molan-cli-help.txt"
for subcommand in $(sed -n '/^Subcommands:/,$p' "$build/molan-cli-help.txt" | awk 'NR > 1 && NF { print $1 }'); do
  "$build/bin/molan-cli" "$subcommand" --help >> "$build/molan-cli-help.txt"
done
help_options=$(options_in "$build/molan-cli-help.txt")
[ -n "$help_options" ] || fail "molan-cli --help lists no options"
for page in man/molan-cli.1 man/zh_CN/molan-cli.1; do
  page_options=$(options_in "$packaging/$page")
  for option in $help_options; do
    grep -qxF -- "$option" <<< "$page_options" ||
      fail "molan-cli --help lists $option, which packaging/$page does not describe:" \
        "describe it in both manual pages, packaging/man/molan-cli.1 and packaging/man/zh_CN/molan-cli.1"
  done
  for option in $page_options; do
    grep -qxF -- "$option" <<< "$help_options" ||
      fail "packaging/$page describes $option, which molan-cli --help does not list:" \
        "remove it from both manual pages or give molan-cli the option"
  done
done

# molan's one option of its own, --user-dict, is in both its pages, and no other (Qt's
# -platform aside).
for page in man/molan.1 man/zh_CN/molan.1; do
  page_options=$(options_in "$packaging/$page" | grep -vxF -- -platform || true)
  [ "$page_options" = --user-dict ] ||
    fail "packaging/$page should describe exactly molan's option --user-dict, not: $page_options"
done

for page in "$build"/packaging/man/*.1.gz "$build"/packaging/man/zh_CN/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
done
[ "$failures" -eq 0 ] || exit 1
echo "the manual pages describe exactly the options of molan-cli --help: $help_options" | tr '\n' ' '
echo
