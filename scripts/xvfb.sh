# Sourced by the scripts that need a display of their own.
#
# start_xvfb DIR GEOMETRY: starts Xvfb on a display number it picks itself (one that no other
# server holds), waits until a client can connect (the first connections to a fresh server
# may be refused, so it tries again for up to 30 s), and sets `display` (":N") and `xvfb_pid`.
# DIR is a private folder for the handshake file. Returns 1 when no server came up.
start_xvfb() {
  local file="$1/xvfb-display"
  : > "$file"
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp 3> "$file" > /dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 600); do [ -s "$file" ] && break; sleep 0.05; done
  display=":$(tr -d '[:space:]' < "$file")"
  [ "$display" != ":" ] || return 1
  for _ in $(seq 600); do
    DISPLAY=$display xdpyinfo > /dev/null 2>&1 && return 0
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# start_openbox DIR: starts the openbox window manager on $DISPLAY and waits (up to 60 s)
# until it has finished starting: openbox runs its --startup command only once it manages the
# screen, and that command leaves a file. Programs started before then may have their windows
# left unmapped or lose the focus to openbox's own start-up. Sets `openbox_pid`; returns 1
# when openbox died or never finished starting.
start_openbox() {
  local ready="$1/openbox-ready"
  rm -f "$ready"
  openbox --sm-disable --startup "touch $ready" > "$1/openbox.log" 2>&1 &
  openbox_pid=$!
  for _ in $(seq 1200); do
    [ -e "$ready" ] && return 0
    kill -0 "$openbox_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# start_desktop DIR GEOMETRY: start_xvfb, then start_openbox on it (a window manager gives the
# focus back to the main window when a dialog closes, as on a desktop); exports DISPLAY and
# QT_QPA_PLATFORM=xcb and appends both processes to the caller's array `pids`. Returns 1 when
# either did not come up, after printing openbox's log when it was openbox.
start_desktop() {
  start_xvfb "$1" "$2" || return 1
  pids+=("$xvfb_pid")
  export DISPLAY=$display
  if ! start_openbox "$1"; then
    [ -n "${openbox_pid:-}" ] && pids+=("$openbox_pid")
    sed 's/^/openbox: /' "$1/openbox.log" >&2
    return 1
  fi
  pids+=("$openbox_pid")
  export QT_QPA_PLATFORM=xcb
}
