# Sourced by the scripts that need a display of their own.
#
# start_xvfb DIR GEOMETRY: starts Xvfb on a display number it picks itself (one that no other
# server holds), waits until it accepts connections, and sets `display` (":N") and `xvfb_pid`.
# DIR is a private folder for the handshake file. Returns 1 when no server came up.
start_xvfb() {
  local file="$1/xvfb-display"
  : > "$file"
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp 3> "$file" > /dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$file" ] && break; sleep 0.05; done
  display=":$(tr -d '[:space:]' < "$file")"
  [ "$display" != ":" ]
}
