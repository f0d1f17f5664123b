#!/usr/bin/env bash
# The station window on a line's screen (Xvfb with openbox, SCREEN as WIDTHxHEIGHT), with 4 and
# 16 slots: the window opens inside the screen, a 70-character scan is refused and a
# 64-character board ID starts a slot without widening it, the settings dialog opens inside the
# screen, and --full-screen (or `full_screen = yes` in the station file) covers it exactly.
# Under an English locale, the header's job, program file with its digest and MACs left, for a
# write job of a program file with a long name, are cut to the window: it stays inside the screen.
# The window's state is read from the file QM5786_STATION_STATE names.
# Usage: station_fit.sh QM5786STATION QM5786CLI SCREEN
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
station=$(realpath "$1")
cli=$(realpath "$2")
screen=$3
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/station_common.sh"
screen_width=${screen%x*}
screen_height=${screen#*x}
title="QM5786 ステーション"
dialog="ステーションの設定"
ledger=$work/ledger.db
"$cli" ledger init --range 12:00:00-12:00:FF --ledger "$ledger" > /dev/null \
  || fail "ledger init failed"

# The geometry of the window titled $1 (the station's unless given) as X, Y, WIDTH and HEIGHT.
geometry() {
  local id
  id=$(xdotool search --onlyvisible --name "^${1:-$title}\$" | tail -n1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
}
inside() {
  geometry "${2:-$title}"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
    [ $((Y + HEIGHT)) -le "$screen_height" ] ||
    fail "$1: the window ${WIDTH}x${HEIGHT}+${X}+${Y} is not inside the ${screen} screen"
}

# One window of N slots (on ports that are not there: the tiles wait), EXTRA lines in the
# station file, ARGS on the command line.
open_station() {
  local n=$1 extra=$2 i
  shift 2
  {
    for i in $(seq "$n"); do echo "slot = $work/port$i"; done
    echo "job = mac"
    [ -n "$extra" ] && echo "$extra"
  } > "$work/station"
  rm -f "$work/state"
  QM5786_STATION_STATE=$work/state "$station" --station "$work/station" --ledger "$ledger" "$@" \
    2> "$work/station.err" &
  station_pid=$!
  pids+=($station_pid)
  focused "$title"
  state_has "^slot=$n\tstate=idle\t"
}
close_station() {
  kill -TERM "$station_pid"
  for _ in $(seq 2400); do kill -0 "$station_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$station_pid" 2>/dev/null && fail "qm5786station did not end"
  wait "$station_pid" || true
}

long=$(printf 'L%.0s' $(seq 70))
for n in 4 16; do
  open_station "$n" ""
  inside "$n slots"
  before=$WIDTH
  # Refused: nothing starts. The next scan, a board ID of 64 characters, starts slot 1, which
  # fails on its missing port; by then the refused scan has been drawn.
  xdotool type --delay 7 "$long"
  keys Return
  board=$(printf '%-64s' "FIT-$n-" | tr ' ' K)
  xdotool type --delay 7 "$board"
  keys Return
  state_has "^slot=1\tstate=(failed|refused)\tport=[^\t]*\tboard=$board\t"
  grep -q -P "^slot=2\tstate=idle\t" "$work/state" || fail "the long scan started a slot"
  inside "$n slots after a 70-character scan"
  [ "$WIDTH" = "$before" ] || fail "the long scan widened the window from $before to $WIDTH"
  echo "$screen, $n slots: ${WIDTH}x${HEIGHT}+${X}+${Y}, a long scan refused and a 64-character ID run without widening"
  # The settings dialog (F2) with every slot's port: inside the screen too.
  keys F2
  focused "$dialog"
  inside "the settings dialog with $n slots" "$dialog"
  echo "$screen, the settings dialog with $n slots: ${WIDTH}x${HEIGHT}+${X}+${Y}"
  keys Escape
  focused "$title"
  close_station

  for how in option file; do
    if [ "$how" = option ]; then open_station "$n" "" --full-screen; else open_station "$n" "full_screen = yes"; fi
    for _ in $(seq 600); do
      geometry
      [ "$WIDTH" = "$screen_width" ] && [ "$HEIGHT" = "$screen_height" ] && break
      sleep 0.05
    done
    [ "$X" = 0 ] && [ "$Y" = 0 ] && [ "$WIDTH" = "$screen_width" ] &&
      [ "$HEIGHT" = "$screen_height" ] ||
      fail "full screen by $how: ${WIDTH}x${HEIGHT}+${X}+${Y} on a $screen screen"
    close_station
    echo "$screen, $n slots, full screen by $how: ${WIDTH}x${HEIGHT}"
  done
done

# English: the window's own title, and a header as long as a line's program files make it.
title="QM5786 Station"
program=$work/$(printf 'line-7-release-candidate-%.0s' $(seq 4))firmware.mot
head -c 4096 /dev/urandom > "$program"
for n in 4 16; do
  LC_ALL=en_US.UTF-8 open_station "$n" "$(printf 'job = write\nfile = %s' "$program")"
  state_has "^stock\t"
  inside "English, $n slots, a write job of $(basename "$program")"
  echo "$screen, English, $n slots: ${WIDTH}x${HEIGHT}+${X}+${Y}, the header cut to the window"
  close_station
done
