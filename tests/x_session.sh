# Helpers for driving the real molan on a virtual display; source this file. The caller
# defines fail MESSAGE.

x_pids=()

# Whether display N is free: no lock file, or one left by a server that has ended.
display_free() {
  local lock="/tmp/.X$1-lock" owner
  [ -e "$lock" ] || { [ ! -e "/tmp/.X11-unix/X$1" ]; return; }
  owner=$(tr -d ' ' <"$lock" 2>/dev/null)
  [ -n "$owner" ] && ! kill -0 "$owner" 2>/dev/null && rm -f "$lock" "/tmp/.X11-unix/X$1"
  [ ! -e "$lock" ]
}

# Starts Xvfb on a free display and openbox on it, and exports DISPLAY.
start_x_session() {
  local display="" n
  for n in $(seq 90 120); do
    display_free "$n" && { display=":$n"; break; }
  done
  [ -n "$display" ] || fail "no free X display"
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  x_pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  x_pids+=($!)
  sleep 0.5
}

# Ends every process started here or added to x_pids.
stop_x_session() {
  local pid
  # TERM first, so that Xvfb removes its lock file; KILL whatever is still there.
  for pid in "${x_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in "${x_pids[@]}"; do
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

window=""
# Waits for a visible window of process PID whose title matches PATTERN, gives it the
# keyboard focus and waits SETTLE seconds (0.3). With LENIENT "lenient", a window that the
# window manager does not report as focused is taken as it is: a modal dialog over a main
# window has the keys anyway, and the files written show whether keys arrived.
focus_window() {
  local pid=$1 pattern=$2 settle=${3:-0.3} lenient=${4:-} found=""
  for _ in $(seq 300); do
    found=$(xdotool search --onlyvisible --pid "$pid" --name "$pattern" 2>/dev/null | tail -1 || true)
    [ -n "$found" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before the window '$pattern'"
    sleep 0.1
  done
  [ -n "$found" ] || fail "no window '$pattern'"
  window=$found
  sleep "$settle"
  # Keys go to the focused window: make sure it is this one.
  for _ in $(seq 50); do
    timeout 5 xdotool windowactivate "$window" >/dev/null 2>&1 || true
    timeout 5 xdotool windowfocus "$window" >/dev/null 2>&1 || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
    sleep 0.1
  done
  [ "$lenient" = lenient ] || fail "cannot focus the window '$pattern'"
}

# Like focus_window, once the previous window has closed.
next_window() {
  if [ -n "$window" ]; then
    for _ in $(seq 100); do xdotool getwindowname "$window" >/dev/null 2>&1 || break; sleep 0.1; done
  fi
  focus_window "$@"
}
