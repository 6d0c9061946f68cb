#!/usr/bin/env bash
# examples/dask_count.py on a local Dask cluster prints and exports exactly what one
# molan-cli run over the same corpus does: twelve files of Chinese manual pages in a
# folder, stop words, the per-file and per-million columns, counted in three groups.
# Usage: dask_count_test.sh BIN_DIR EXAMPLES_DIR
set -euo pipefail
bin=$(cd "$1" && pwd) examples=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/语料"
(cd /usr/share/man/zh_CN && find man1 -name '*.gz' | LC_ALL=C sort | sed -n 1,40p | xargs zcat) |
  iconv -f utf-8 -t utf-8 -c > "$work/pages" 2> /dev/null || true
(cd "$work/语料" && split -n l/12 -d --additional-suffix=.txt ../pages 第)
# Cut short on purpose: the pipe's early end and the cut last character are no failure.
(cd /usr/share/man/zh_CN && find man8 -name '*.gz' | LC_ALL=C sort | sed -n 1,2p | xargs zcat) |
  head -c 3000 | iconv -f utf-8 -t utf-8 -c > "$work/stop.txt" 2> /dev/null || true
[ "$(stat -c %s "$work/pages")" -gt 100000 ] || { echo "manpages-zh is not installed" >&2; exit 1; }

table=(--per-file --per-million)
"$bin/molan-cli" --stop "$work/stop.txt" "${table[@]}" --out "$work/direct.csv" "$work/语料" \
  > "$work/direct.tsv" 2> "$work/direct.err" || { cat "$work/direct.err" >&2; exit 1; }
PATH="$bin:$PATH" /usr/bin/python3 "$examples/dask_count.py" --groups 3 --local-workers 2 \
  --threads 1 --stop "$work/stop.txt" "$work/语料" -- "${table[@]}" --out "$work/dask.csv" \
  > "$work/dask.tsv" 2> "$work/dask.err" || { cat "$work/dask.err" >&2; exit 1; }

status=0
for form in tsv csv; do
  cmp "$work/direct.$form" "$work/dask.$form" || { echo "FAILED: the $form tables differ" >&2; status=1; }
done
grep -q '^files: 12$' "$work/dask.err" || { echo "FAILED: not 12 files counted" >&2; status=1; }
tail -n 4 "$work/dask.err" | cmp - "$work/direct.err" || { echo "FAILED: the totals differ" >&2; status=1; }
exit $status
