# Sourced by the scripts that run Wine programs without a display of their own.
# start_xvfb starts an Xvfb of 1920 × 1080 × 24 on a free display number, exports DISPLAY and
# leaves the server's process id in xvfb_pid (the caller stops it); it returns 1 when the server
# did not come up.
start_xvfb() {
  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ ! -s "$display_file" ]; then
    rm -f "$display_file"
    return 1
  fi
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
}
