#!/usr/bin/env bash
# Runs the real molan from outside, as a person would. Without a display it must say so and
# end. Then under Xvfb with a window manager, in a German locale (decimal comma) and with an
# empty home folder, driven with xdotool through a whole run on a Chinese text (open,
# encoding utf-8, no stop words, save): checks the console lines, reads the workbook back
# with xlrd, and checks that the run left nothing in the home folder.
# Usage: desktop_run_test.sh BIN_DIR TESTS_DIR ARTIFACT_DIR
set -euo pipefail
bin=$(cd "$1" && pwd) tests=$(cd "$2" && pwd)
mkdir -p "$3" && artifacts=$(cd "$3" && pwd)
work=$(mktemp -d)
source "$tests/x_session.sh"
trap 'stop_x_session; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; cat "$work/console.txt" "$work/errors.txt" >&2 2>/dev/null; exit 1; }

# No display at all, a display with no server behind it, a Wayland socket that is not there.
free_display=:$(for n in $(seq 200 250); do [ -e "/tmp/.X11-unix/X$n" ] || { echo "$n"; break; }; done)
for display in "" "DISPLAY=$free_display" "WAYLAND_DISPLAY=molan-test-no-such-socket"; do
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $display "$bin/molan" \
    > "$work/console.txt" 2> "$work/errors.txt" || status=$?
  [ "$status" = 1 ] || fail "without a display ($display): status $status"
  grep -q '墨岚需要图形桌面' "$work/errors.txt" && grep -q 'needs a desktop' "$work/errors.txt" &&
    grep -q 'molan-cli' "$work/errors.txt" || fail "without a display ($display): the message"
  [ ! -s "$work/console.txt" ] || fail "without a display ($display): console output"
done

# The programs run in a locale with a decimal comma, generated into the test's own folder,
# and with an empty home folder, so that anything the run keeps there shows.
mkdir "$work/locales" "$work/home"
localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" || fail "cannot make a German locale"
user=(env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME
      "HOME=$work/home" "LOCPATH=$work/locales" LC_ALL=de_DE.UTF-8)
[ "$("${user[@]}" /usr/bin/printf '%.1f' 1.5)" = "1,5" ] || fail "the German locale is not in use"
start_x_session

# A real text: a Chinese manual page. (File names are typed in ASCII: xdotool sometimes
# loses characters that it has to map to a spare key first.)
zcat /usr/share/man/zh_CN/man1/ls.1.gz > "$work/text.txt"
cd "$work"
"${user[@]}" "$bin/molan" > "$work/console.txt" 2>"$work/errors.txt" & molan=$!
x_pids+=("$molan")

next_window "$molan" '^墨岚——栖梧社$'; xdotool key Return             # welcome
next_window "$molan" '^墨岚——栖梧社$'; xdotool key Return             # welcome again
next_window "$molan" '^请选择您要分析的文本—栖梧社$'; xdotool key Return
next_window "$molan" '^选择文件—栖梧社 - 请选择您需要分析的文本$' 1.5   # the dialog lists its folder
xdotool type --delay 40 'text.txt'; xdotool key Return
next_window "$molan" '^请选择文本编码模式—栖梧社$'; xdotool key Tab Tab space   # utf-8
next_window "$molan" '^友情提示——栖梧社$'; xdotool key Return
next_window "$molan" '^是否添加停用词文本——栖梧社$'; xdotool key Tab Tab space   # 否
next_window "$molan" '^ $'; xdotool key Return                         # the number of entries
next_window "$molan" '^墨岚——栖梧社$'; xdotool key Tab space           # 是, save
next_window "$molan" '^保存文件 - 请选择文件保存位置并命名文件$' 1.5
xdotool type --delay 40 'result'; xdotool key Return
next_window "$molan" '^墨岚——栖梧社$'                                  # 保存文件完成了！
sleep 0.8
mkdir -p "$artifacts"
import -window root "$artifacts/desktop-run-saved.png"
xdotool key Return

for _ in $(seq 100); do kill -0 "$molan" 2>/dev/null || break; sleep 0.1; done
kill -0 "$molan" 2>/dev/null && fail "molan did not end after the last box"
status=0
wait "$molan" || status=$?
[ "$status" = 0 ] || fail "molan exited with status $status"

# The console lines, and the workbook against the command-line tool's on the same text.
mapfile -t lines < "$work/console.txt"
[ "${lines[0]}" = "程序正在运行中……" ] || fail "first console line"
[[ "${lines[1]}" =~ ^分词后共有词语数量：\ \ \ \ [0-9]+\ \ \ \ 个$ ]] || fail "entries line"
[[ "${lines[2]}" == "[('"* ]] || fail "ranked table line"
[[ "${lines[2]}" =~ \ \'[0-9]+\.[0-9]{8}%\'\) ]] && ! [[ "${lines[2]}" =~ [0-9],[0-9]{8}% ]] ||
  fail "shares in the ranked table are not written with a decimal point"
[ "${lines[3]}" = "保存文件完成！" ] || fail "saved line"
[ "${#lines[@]}" = 4 ] || fail "more console lines than expected"
"${user[@]}" "$bin/molan-cli" --xls "$work/cli.xls" "$work/text.txt" > /dev/null 2>&1
/usr/bin/python3 "$tests/read_xls.py" "$work/result.xls" > "$work/desktop.cells"
/usr/bin/python3 "$tests/read_xls.py" "$work/cli.xls" > "$work/cli.cells"
cmp -s "$work/desktop.cells" "$work/cli.cells" || fail "the workbook differs from molan-cli's"
[ "$(wc -l < "$work/desktop.cells")" -gt 1000 ] || fail "the workbook is too small"
grep -qP '^1\t3\ttext\t[0-9]+\.[0-9]{8}%$' "$work/desktop.cells" &&
  ! grep -qP '\ttext\t[0-9]+,[0-9]{8}%$' "$work/desktop.cells" ||
  fail "shares in the workbook are not written with a decimal point"
left=$(cd "$work/home" && find . -mindepth 1)
[ -z "$left" ] || fail "the run left files in the home folder: $left"
echo "1 passed, 0 failed"
