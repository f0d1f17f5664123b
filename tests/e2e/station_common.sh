# Sourced by the scripts that drive qm5786station in a display of their own. Expects `here`
# (this folder), `work` (the test's private folder) and the array `pids`; `station_pid` once
# the station runs. Starts the desktop (scripts/xvfb.sh) and sets the environment the station
# runs in; defines fail, focused, keys and state_has. The window's state is read from
# $work/state (QM5786_STATION_STATE).
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/state" ] && sed 's/^/state: /' "$work/state" >&2
  [ -f "$work/station.err" ] && sed 's/^/qm5786station: /' "$work/station.err" >&2
  exit 1
}

# A display of our own, the size of the station's screen ($screen, 1280x800 unless set).
. "$here/../../scripts/xvfb.sh"
start_desktop "$work" "${screen:-1280x800}x24" || fail "Xvfb or openbox did not start"
# The window's own language, Japanese, whatever the machine's locale: the titles waited on.
export LC_ALL=C.UTF-8
unset LANGUAGE
export LSAN_OPTIONS="suppressions=$here/lsan-system.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_RUNTIME_DIR=$work/run
export XDG_DATA_HOME=$work/data
export XDG_CONFIG_HOME=$work/config
unset QM5786_LEDGER
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Waits until the window with this exact title has the keyboard focus (see gui_keyboard.sh).
focused() {
  local now id
  for i in $(seq 1200); do
    now=$(xdotool getwindowfocus getwindowname 2>/dev/null || true)
    [ "$now" = "$1" ] && return 0
    if [ "$i" -gt 60 ] && [ $((i % 20)) = 0 ] && { [ -z "$now" ] || [ "$now" = "Openbox" ]; }; then
      id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n1 || true)
      if [ -n "$id" ]; then
        xdotool windowactivate "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null || true
      fi
    fi
    sleep 0.05
  done
  kill -0 "$station_pid" 2>/dev/null || echo "qm5786station is no longer running" >&2
  fail "window \"$1\" never had the focus (focus: $(xdotool getwindowfocus getwindowname 2>&1))"
}
keys() { xdotool key --delay 60 "$@"; }
# Waits (up to 120 s) until the state file has a line matching each pattern given.
state_has() {
  for _ in $(seq 2400); do
    local all=1
    for pattern in "$@"; do
      grep -q -P -- "$pattern" "$work/state" 2>/dev/null || { all=""; break; }
    done
    [ -n "$all" ] && return 0
    sleep 0.05
  done
  fail "the window's state never showed: $*"
}
