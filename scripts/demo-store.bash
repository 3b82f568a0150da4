# Sourced by scripts that harvest the bundled demo store (scripts/demo, scripts/package):
# starts velmar-demo-store on a free loopback port and stops it again.
#   start_demo_store BINARY JOB_LIST LOG   sets store_port; the store writes JOB_LIST
#   stop_demo_store                        safe to call twice, and from an EXIT trap

store_pid=
store_port=

start_demo_store() {
  local binary=$1 job_list=$2 log=$3
  "$binary" --port 0 --job-list "$job_list" >"$log" 2>&1 &
  store_pid=$!
  # The store prints its address once the job list is written and the port is open.
  store_port=
  for _ in $(seq 300); do
    store_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$log")
    [ -n "$store_port" ] && return 0
    if ! kill -0 "$store_pid" 2>/dev/null; then
      echo "the demo store did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "the demo store did not report its port within 30 s" >&2
  return 1
}

stop_demo_store() {
  if [ -n "$store_pid" ] && kill -0 "$store_pid" 2>/dev/null; then
    kill -TERM "$store_pid" 2>/dev/null || true
    wait "$store_pid" 2>/dev/null || true
  fi
  store_pid=
}
