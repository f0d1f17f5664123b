#!/usr/bin/env bash
# Drives qm5786station in a real X server (Xvfb, with the openbox window manager) with keys
# only, as an operator at a fixture with a barcode scanner: four qm5786sim devices, the third
# faulty; no station file, so the settings dialog comes first and is filled in by keys (four
# slots on the devices' ports, the MAC job); four scanner bursts, each a board ID and Enter;
# three passes and one fail with the device's message and code, and the counters; the ledger's
# job rows hold the four boards in slot order and three distinct MACs for the passes. Then the
# faulty device comes back whole on the same port, and the retry key on its tile passes.
# The window's state is read from the file QM5786_STATION_STATE names.
# Usage: station_keyboard.sh QM5786STATION QM5786SIM QM5786CLI
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
station=$(realpath "$1")
sim=$(realpath "$2")
cli=$(realpath "$3")
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/station_common.sh"

ledger=$work/ledger.db
"$cli" ledger init --range 12:00:00-12:00:0F --ledger "$ledger" > /dev/null \
  || fail "ledger init failed"

# Device N behind the stable name $work/slotN. Each job spends 5 s in the erase wait, so that
# every burst finds the slots before it still running.
start_device() {
  local n=$1
  shift
  : > "$work/sim$n.out"
  "$sim" --no-pace --erase-ms 5000 --link "$work/slot$n" "$@" > "$work/sim$n.out" 2>&1 &
  sim_pid[$n]=$!
  pids+=($!)
  for _ in $(seq 600); do [ -s "$work/sim$n.out" ] && return 0; sleep 0.05; done
  fail "qm5786sim $n did not start"
}
declare -a sim_pid
start_device 1
start_device 2
start_device 3 --fault record-error=3:11
start_device 4

gone() {
  for _ in $(seq 600); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "window \"$1\" did not close"
}
title="QM5786 ステーション"
dialog="ステーションの設定"

QM5786_STATION_STATE=$work/state "$station" --station "$work/station" --ledger "$ledger" \
  2> "$work/station.err" &
station_pid=$!
pids+=($station_pid)

# No station file: the settings dialog, by keys. The slot count has the focus; each Tab goes
# to the next slot's port; Tab again leaves the last port for the write job's button, where
# Down moves to the MAC job's and chooses it; Enter is OK.
focused "$dialog"
keys ctrl+a 4
for n in 1 2 3 4; do
  keys Tab ctrl+a
  xdotool type --delay 10 "$work/slot$n"
done
keys Tab Down Return
gone "$dialog"
focused "$title"
[ -f "$work/station" ] || fail "the settings were not written to the station file"
grep -q -x "job = mac" "$work/station" || fail "station file: $(cat "$work/station")"
[ "$(grep -c '^slot = ' "$work/station")" = 4 ] || fail "station file: $(cat "$work/station")"
state_has "^slot=4\tstate=idle\tport=$work/slot4\t"

# Four bursts from the scanner (a key every 7 ms) and Enter: slot 1 is selected, and each
# burst goes to the next idle slot.
for n in 1 2 3 4; do
  xdotool type --delay 7 "BRD-000$n"
  keys Return
done
state_has "^slot=1\tstate=passed\t.*\tboard=BRD-0001\t" \
  "^slot=2\tstate=passed\t.*\tboard=BRD-0002\t" \
  "^slot=4\tstate=passed\t.*\tboard=BRD-0004\t" \
  "^slot=3\tstate=failed\t.*\tboard=BRD-0003\t.*\tcode=record_error\tmessage=." \
  "^counters\tpassed=3\tfailed=1\tyield=75.0$" \
  "^today\tjobs=4\t"

# The ledger's rows: the four boards in slot order, on their slots' ports; the passes hold
# three distinct MACs, rising in slot order.
"$cli" ledger jobs --csv --ledger "$ledger" > "$work/jobs.csv" || fail "ledger jobs failed"
python3 - "$work/jobs.csv" "$work" <<'PY' || fail "ledger rows: $(cat "$work/jobs.csv")"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
work = sys.argv[2]
assert [r["board"] for r in rows] == [f"BRD-000{n}" for n in range(1, 5)], rows
assert [r["port"] for r in rows] == [f"{work}/slot{n}" for n in range(1, 5)], rows
assert [r["kind"] for r in rows] == ["mac"] * 4, rows
assert [r["outcome"] for r in rows] == ["ok", "ok", "record_error", "ok"], rows
passed = [r["mac"] for r in rows if r["outcome"] == "ok"]
assert len(set(passed)) == 3 and passed == sorted(passed), passed
PY

# The faulty device comes back whole behind the same name; the arrows select slot 3 and F6
# runs its board again.
kill "${sim_pid[3]}"
wait "${sim_pid[3]}" 2>/dev/null || true
start_device 3
focused "$title"
keys Right Right F6
state_has "^slot=3\tstate=running\t.*\tboard=BRD-0003\t"
state_has "^slot=3\tstate=passed\t.*\tboard=BRD-0003\t.*\tcode=ok\t" \
  "^counters\tpassed=4\tfailed=1\tyield=75.0$"

# Idle: the window closes at once.
keys alt+F4
for _ in $(seq 600); do kill -0 "$station_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$station_pid" 2>/dev/null && fail "qm5786station did not close"
wait "$station_pid" || fail "qm5786station exited with $?"
echo "qm5786station at the keyboard: settings by keys, three passes and a fail by scanner, the fail retried and passed"
