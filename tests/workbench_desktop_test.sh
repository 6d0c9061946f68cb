#!/usr/bin/env bash
# Runs the real molan-workbench from outside under Xvfb: opens a Chinese text by argument,
# exports the whole table as .xls, .xlsx and .csv, filters by typing into the search field,
# exports again, and compares the exports with molan-cli's workbook; leaves screenshots in
# artifacts/.
# Usage: workbench_desktop_test.sh BIN_DIR TESTS_DIR ARTIFACT_DIR
set -euo pipefail
bin=$(cd "$1" && pwd) tests=$(cd "$2" && pwd)
mkdir -p "$3" && artifacts=$(cd "$3" && pwd)
work=$(mktemp -d)
source "$tests/x_session.sh"
trap 'stop_x_session; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; cat "$work/errors.txt" >&2 2>/dev/null; exit 1; }
start_x_session

# The main window stays open under the export dialog: find each window without waiting for
# the previous one to close.
export XDG_CONFIG_HOME=$work/config   # the settings start empty and stay here

zcat /usr/share/man/zh_CN/man1/ls.1.gz > "$work/text.txt"
cd "$work"
"$bin/molan-workbench" --encoding utf-8 "$work/text.txt" > /dev/null 2>"$work/errors.txt" &
workbench=$!
x_pids+=("$workbench")

focus_window "$workbench" '^墨岚工作台 — text\.txt$' 1.5 lenient
import -window root "$artifacts/workbench-counted.png"

export_shown() {   # NAME: Ctrl+E, type the path, Return
  xdotool key ctrl+e
  focus_window "$workbench" '^导出显示的行$' 1.5 lenient
  xdotool type --delay 40 "$work/$1"; xdotool key Return
  for _ in $(seq 100); do [ -f "$work/$1" ] && break; sleep 0.1; done
  [ -f "$work/$1" ] || fail "no $1 written"
  focus_window "$workbench" '^墨岚工作台 — text\.txt$' 0.5 lenient
}

export_shown all.xls
export_shown all.xlsx
export_shown all.csv
xdotool key ctrl+f; sleep 0.3
xdotool type --delay 60 'ls'; sleep 0.8
import -window root "$artifacts/workbench-filtered.png"
export_shown filtered.xlsx

(cd "$work" && "$bin/molan-cli" --per-million --out cli.xls --out cli.xlsx --out cli.csv \
  text.txt > /dev/null 2>&1)
/usr/bin/python3 - "$work" <<'PY' || fail "the exports differ from molan-cli's"
import csv, sys, openpyxl, xlrd
work = sys.argv[1]
def read(name):
    if name.endswith(".xls"):
        sheet = xlrd.open_workbook(f"{work}/{name}").sheet_by_index(0)
        return [sheet.row_values(r) for r in range(sheet.nrows)]
    if name.endswith(".xlsx"):
        sheet = openpyxl.load_workbook(f"{work}/{name}").worksheets[0]
        return [list(row) for row in sheet.iter_rows(values_only=True)]
    with open(f"{work}/{name}", encoding="utf-8-sig", newline="") as file:
        return list(csv.reader(file, strict=True))
def column(rows, title):
    return [row[rows[0].index(title)] for row in rows[1:]]
for kind in ("xls", "xlsx", "csv"):
    cli, every = read(f"cli.{kind}"), read(f"all.{kind}")
    assert len(cli) > 500, len(cli)
    assert [r[:4] for r in every] == [r[:4] for r in cli], f"unfiltered .{kind} export"
    assert every[0][4:] == ["序号", "词性名称", "每百万词频"], (kind, every[0])
    assert column(every, "每百万词频") == column(cli, "每百万词频"), f".{kind} 每百万词频"
    if kind == "xlsx":
        assert all(isinstance(v, float) for v in column(every, "每百万词频"))
        assert all(isinstance(v, int) for v in column(every, "数量") + column(every, "序号"))
cli = read("cli.xlsx")
wanted = [r[:4] for r in cli[:1] + [r for r in cli[1:] if "ls" in r[0].lower()]]
assert len(wanted) > 1 and [r[:4] for r in read("filtered.xlsx")] == wanted, "filtered export"
PY
echo "1 passed, 0 failed"
