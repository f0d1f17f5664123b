#!/usr/bin/env bash
# Drives qm5786wr in a real X server (Xvfb, with the openbox window manager) with keys only,
# as an operator at the bench: the port dialog, Alt+P and Enter, Alt+F S, a typed path, Enter,
# the closing box; Alt+F M, a barcode scanner's burst and Enter, the confirmation, the closing
# box; Alt+F Q. Then checks what the virtual device's flash holds, and that the main window
# stayed where it was through the write job (never unmapped, the same geometry throughout).
# Usage: gui_keyboard.sh QM5786WR QM5786SIM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wr=$(realpath "$1")
sim=$(realpath "$2")
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/wr.err" ] && sed 's/^/qm5786wr: /' "$work/wr.err" >&2
  exit 1
}

# A display of our own.
. "$here/../../scripts/xvfb.sh"
# Nothing of ours starts before the window manager has finished starting.
start_desktop "$work" 800x600x24 || fail "Xvfb or openbox did not start"
# In a sanitizer build: leaks of the desktop libraries themselves are not ours.
export LSAN_OPTIONS="suppressions=$here/lsan-system.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_RUNTIME_DIR=$work/run
export XDG_DATA_HOME=$work/data  # the MAC job's ledger: the test's own
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$sim" --no-pace --erase-ms 300 --dump-user-mat "$work/user-mat.bin" \
  --dump-user-boot-mat "$work/user-boot-mat.bin" > "$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 600); do port=$(head -n1 "$work/sim.out" 2>/dev/null || true); [ -n "$port" ] && break; sleep 0.05; done
[ -n "$port" ] || fail "qm5786sim did not start"
head -c 3000 /dev/urandom > "$work/fw.bin"

# Waits until the window with this exact title has the keyboard focus (the window manager
# gives it once the window is mapped); keys sent before that would go elsewhere. On a loaded
# machine the window manager may leave no window focused at all; then the window is activated
# as an operator's click would. Focus on another of our windows is a failure.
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
  echo "visible windows:" >&2
  { xdotool search --onlyvisible --name . 2>/dev/null || true; } | while read -r w; do
    echo "  $w $(xdotool getwindowname "$w" 2>/dev/null || true)" >&2
  done
  kill -0 "$wr_pid" 2>/dev/null || echo "qm5786wr is no longer running" >&2
  fail "window \"$1\" never had the focus (focus: $(xdotool getwindowfocus getwindowname 2>&1))"
}
await() { focused "$1"; sleep 0.2; }

# Waits until no visible window has this title.
gone() {
  for _ in $(seq 600); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "window \"$1\" did not close"
}
keys() { xdotool key --delay 60 "$@"; }
caption="QM5786 Flash Writer ver.1.01"

"$wr" 2> "$work/wr.err" &
wr_pid=$!
pids+=($wr_pid)

# The port dialog at the first paint: type the virtual device's name, Enter.
await "ポート選択"
keys ctrl+a
xdotool type --delay 20 "$port"
keys Return
gone "ポート選択"
focused "$caption"
# Port again (Alt+P): the current port is preselected, and Enter alone keeps it.
keys alt+p
await "ポート選択"
keys Return
gone "ポート選択"
focused "$caption"

# The main window's place and size, and a watch on its mapping (each change of WM_STATE prints
# a "window state" line; the first is its state now) and on its geometry, from here until the
# write job has ended.
main_id=$(xdotool search --onlyvisible --name "^$caption\$" | tail -n1)
geometry() {
  xdotool getwindowgeometry --shell "$main_id" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' '
}
before=$(geometry)
[ -n "$before" ] || fail "no geometry for the main window"
xprop -id "$main_id" -spy WM_STATE > "$work/wm-state" 2>&1 &
spy=$!
pids+=($spy)
while :; do geometry; echo; sleep 0.02; done > "$work/geometry" 2>&1 &
sampler=$!
pids+=($sampler)

# File > Send: type the path into the empty name field, Enter; then the closing box.
keys alt+f s
await "書き込みファイル名"
xdotool type --delay 20 "$work/fw.bin"
keys Return
await "Information"
keys Return
gone "Information"
focused "$caption"
kill "$sampler" "$spy"
after=$(geometry)
[ "$after" = "$before" ] || fail "the main window moved: $before-> $after"
grep -v -x -F "$before" "$work/geometry" > "$work/moved" || true
[ ! -s "$work/moved" ] || fail "the main window moved during the job: $(sort -u "$work/moved" | head -3)"
states=$(grep -c "window state" "$work/wm-state" || true)
[ "$states" = 1 ] || fail "the main window was unmapped during the job: $(tr '\n' ' ' < "$work/wm-state")"
# The MAC job's erase clears the user MAT again: check it now (the device writes its dump
# when the job ends, just after the box comes up).
held=""
for _ in $(seq 200); do
  cmp -s -n 3000 "$work/fw.bin" "$work/user-mat.bin" 2>/dev/null && { held=1; break; }
  sleep 0.05
done
[ -n "$held" ] || fail "the user MAT does not hold the file"

# File > Mac: a scanner's burst (a key every 7 ms) and Enter; the confirmation; the box.
keys alt+f m
await "MAC address"
xdotool type --delay 7 "654321"
keys Return
await "Confirm"
keys Return
await "Information"
keys Return
gone "Information"
focused "$caption"

# A device that never answers, chosen with Alt+P: File > Send, and Space on the Cancel button
# (it has the focus) while the job waits for the device. The device never answered, so the
# closing warning comes alone, at once (31 unanswered bytes would take half a minute), and no
# error box comes before it.
"$sim" --no-pace --fault silent > "$work/silent.out" 2>&1 &
pids+=($!)
for _ in $(seq 600); do silent=$(head -n1 "$work/silent.out" 2>/dev/null || true); [ -n "$silent" ] && break; sleep 0.05; done
[ -n "$silent" ] || fail "the silent qm5786sim did not start"
keys alt+p
await "ポート選択"
keys ctrl+a
xdotool type --delay 20 "$silent"
keys Return
gone "ポート選択"
focused "$caption"
keys alt+f s
await "書き込みファイル名"
xdotool type --delay 20 "$work/fw.bin"
keys Return
gone "書き込みファイル名"
focused "$caption"
pressed=$(date +%s)
keys space
await "Warning"
[ $(( $(date +%s) - pressed )) -lt 20 ] || fail "the cancel did not end the wait for the device"
keys Return
gone "Warning"
focused "$caption"

# File > Quit.
keys alt+f q
for _ in $(seq 600); do kill -0 "$wr_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$wr_pid" 2>/dev/null && fail "qm5786wr did not quit"
wait "$wr_pid" || fail "qm5786wr exited with $?"

slot=""
for _ in $(seq 200); do
  slot=$(head -c 10 "$work/user-boot-mat.bin" 2>/dev/null | tail -c 6 | od -An -tx1 | tr -d ' \n')
  [ "$slot" = "aa5c2e654321" ] && break
  sleep 0.05
done
[ "$slot" = "aa5c2e654321" ] || fail "MAC slot holds $slot"
echo "qm5786wr at the keyboard: firmware written, MAC AA:5C:2E:65:43:21 written, window kept its place, a cancel while the device was silent closed with the warning alone"
