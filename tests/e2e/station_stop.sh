#!/usr/bin/env bash
# qm5786station asked to end, in a real X server (Xvfb, with the openbox window manager),
# driven with keys by xdotool on qm5786sim devices running the MAC job:
#   - SIGTERM to an eight-slot round under way (four slots in the erase wait, before their
#     first record; four programming), then SIGHUP, SIGINT and SIGQUIT to two-slot rounds: the
#     program ends by itself with 128 plus the signal's number, every job of the round has its
#     end in the ledger ("cancelled"), and no MAC is left reserved;
#   - F5, Alt+F4, the closing question left open until every slot has passed, then Yes: the
#     window closes at once.
# The window's state is read from the file QM5786_STATION_STATE names.
# Usage: station_stop.sh QM5786STATION QM5786SIM QM5786CLI
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
station=$(realpath "$1")
sim=$(realpath "$2")
cli=$(realpath "$3")
work=$(mktemp -d)
pids=()
sims=()
cleanup() {
  for p in "${sims[@]}" "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/station_common.sh"

ledger=$work/ledger.db
"$cli" ledger init --range 12:00:00-12:00:3F --ledger "$ledger" > /dev/null ||
  fail "ledger init failed"
title="QM5786 ステーション"

# Waits until at least $2 visible windows are titled exactly $1.
windows_titled() {
  for _ in $(seq 1200); do
    [ "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l)" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "no $2 windows titled \"$1\""
}
# start_round N FIRST REST: N devices, slots 1 to $half with the arguments FIRST and the others
# with REST (each a list split at spaces), a station file of N slots on them running the MAC
# job, and the station, with its window focused.
start_round() {
  local n=$1 i args
  sims=()
  echo "job = mac" > "$work/station"
  for i in $(seq "$n"); do
    if [ "$i" -le "$half" ]; then read -r -a args <<< "$2"; else read -r -a args <<< "$3"; fi
    : > "$work/sim$i.out"
    "$sim" --no-announce --no-pace "${args[@]}" > "$work/sim$i.out" 2>&1 &
    sims+=($!)
    for _ in $(seq 600); do [ -s "$work/sim$i.out" ] && break; sleep 0.05; done
    [ -s "$work/sim$i.out" ] || fail "qm5786sim $i did not start"
    echo "slot = $(head -n1 "$work/sim$i.out")" >> "$work/station"
  done
  rm -f "$work/state"
  QM5786_STATION_STATE=$work/state "$station" --station "$work/station" --ledger "$ledger" \
    2> "$work/station.err" &
  station_pid=$!
  focused "$title"
  state_has "^slot=$n\tstate=idle\t"
}
end_round() {
  for p in "${sims[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  sims=()
}
# Waits (up to 120 s) for the station to end; sets `status`.
await_exit() {
  for _ in $(seq 2400); do kill -0 "$station_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$station_pid" 2>/dev/null && fail "qm5786station did not end"
  status=0
  wait "$station_pid" || status=$?
}
jobs_before=0
# The ledger after a round of N jobs: each has its end with the code given, no MAC reserved.
ledger_holds() {
  local n=$1 code=$2
  "$cli" ledger jobs --csv --ledger "$ledger" > "$work/jobs.csv" || fail "ledger jobs failed"
  python3 - "$work/jobs.csv" "$jobs_before" "$n" "$code" <<'PY' || fail "ledger rows: $(cat "$work/jobs.csv")"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))[int(sys.argv[2]):]
assert len(rows) == int(sys.argv[3]), rows
for r in rows:
    assert r["kind"] == "mac" and r["mac"], r
    assert r["ended"] and r["outcome"] == sys.argv[4], r
PY
  jobs_before=$((jobs_before + n))
  "$cli" ledger stats --ledger "$ledger" > "$work/stats.txt" || fail "ledger stats failed"
  grep -q -x "reserved: 0" "$work/stats.txt" || fail "ledger stats: $(cat "$work/stats.txt")"
}

# A signal to a round under way. The first `half` slots wait in the erase (600 s, longer than
# the job's erase wait: they can only end by the cancel), the others program slowly.
signal_round() {
  local sig=$1 n=$2 number i
  half=$((n / 2))
  start_round "$n" "--erase-ms 600000" "--erase-ms 0 --program-ms 600"
  keys F5
  for i in $(seq "$n"); do
    if [ "$i" -le "$half" ]; then
      state_has "^slot=$i\tstate=running\t.*\tmac=[0-9A-F:]{17}\t"
    else
      state_has "^slot=$i\tstate=running\t.*\tmac=[0-9A-F:]{17}\tpercent=[1-9]"
    fi
  done
  kill "-$sig" "$station_pid"
  await_exit
  number=$(kill -l "$sig")
  [ "$status" = $((128 + number)) ] || fail "SIG$sig: qm5786station exited with $status"
  # The window wrote its last state before it closed.
  for i in $(seq "$n"); do
    grep -q -P "^slot=$i\tstate=failed\t.*\tcode=cancelled\t" "$work/state" ||
      fail "SIG$sig: slot $i did not end cancelled"
  done
  ledger_holds "$n" cancelled
  end_round
  echo "SIG$sig to $n slots under way: every job's end recorded, no MAC reserved"
}
signal_round TERM 8
for sig in HUP INT QUIT; do signal_round "$sig" 2; done

# The closing question left open while every slot passes, then Yes: the window closes.
half=2
start_round 2 "--erase-ms 15000" ""
keys F5
state_has "^slot=1\tstate=running\t" "^slot=2\tstate=running\t"
keys alt+F4
windows_titled "$title" 2  # the window and its question
state_has "^slot=1\tstate=passed\t" "^slot=2\tstate=passed\t"
windows_titled "$title" 2
focused "$title"
keys shift+Tab Return  # from No to Yes
await_exit
[ "$status" = 0 ] || fail "qm5786station exited with $status after Yes"
ledger_holds 2 ok
end_round
echo "closing question answered Yes after every slot passed: the window closed"
