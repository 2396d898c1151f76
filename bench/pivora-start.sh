#!/usr/bin/env bash
# Measures the program as a person runs it, on a private Xvfb with openbox and a tray (trayer):
# the time from the start of the executable to its icon docked in the tray, the resident memory
# once started, and the CPU it takes over a stretch of idle with every engine running.
#
#   bench/pivora-start.sh [path/to/pivora] [runs] [idle seconds]
#
# The icon is looked for every few milliseconds with xwininfo, so a start figure is late by at
# most one look (the last column gives the look's own time).
set -euo pipefail
exe=${1:-build-release/pivora/pivora}
runs=${2:-5}
idle=${3:-60}
[ -x "$exe" ] || { echo "no executable at $exe (build Release first: scripts/run does)" >&2; exit 1; }
exe=$(readlink -f "$exe")

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/config" "$work/data"
cat >"$work/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard></keyboard></openbox_config>
EOF
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
openbox --config-file "$work/rc.xml" --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.05; done
trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
  --SetPartialStrut true >/dev/null 2>&1 &
pids+=($!)
sleep 1

now_ms() { date +%s%3N; }
# The icon is docked once a window named "Pivora" sits inside trayer's window.
docked() { xwininfo -root -tree 2>/dev/null | awk '/"trayer"/{t=1} t && /"Pivora"/{f=1} END{exit !f}'; }

run_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data")
echo "start to tray icon (ms), look time (ms)"
for i in $(seq "$runs"); do
  t0=$(now_ms)
  "${run_env[@]}" "$exe" >/dev/null 2>&1 &
  p=$!
  until docked; do sleep 0.002; done
  t1=$(now_ms)
  docked; t2=$(now_ms)
  echo "$((t1 - t0)) $((t2 - t1))"
  if [ "$i" -lt "$runs" ]; then kill "$p"; wait "$p" 2>/dev/null || true; fi
done

sleep 3
rss=$(awk '/VmRSS/{print $2}' "/proc/$p/status")
echo "resident memory after start: $((rss / 1024)) MB"

ticks() { awk '{print $14 + $15}' "/proc/$p/stat"; }
hz=$(getconf CLK_TCK)
c0=$(ticks)
sleep "$idle"
c1=$(ticks)
awk -v d=$((c1 - c0)) -v hz="$hz" -v s="$idle" \
  'BEGIN{printf "CPU idle over %d s: %.3f %% of one core (%.2f s)\n", s, 100 * d / hz / s, d / hz}'
kill "$p"; wait "$p" 2>/dev/null || true
