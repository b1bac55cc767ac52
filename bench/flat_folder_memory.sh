#!/usr/bin/env bash
# Peak memory of orvane-brimlow-web scanning one folder while a page-like listener reads the
# event stream, beside the command-line scan of the same folder.
#
#   bench/flat_folder_memory.sh BUILD_DIR FOLDER
#
# Make the folder with, for instance, a million empty files:
#   mkdir /tmp/flat && cd /tmp/flat && python3 -c "import os
#   for i in range(1000000): os.close(os.open('f%07d' % i, os.O_CREAT | os.O_WRONLY))"
set -euo pipefail
build=$1
folder=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/time -v "$build/orvane-scan" "$folder" >/dev/null 2>"$work/cli.time"
echo "cli: $(grep 'Maximum resident' "$work/cli.time")"

/usr/bin/time -v "$build/orvane-brimlow-web" >"$work/web.out" 2>"$work/web.time" &
timepid=$!
for _ in $(seq 100); do [ -s "$work/web.out" ] && break; sleep 0.1; done
address=$(head -1 "$work/web.out")
port=$(sed -E 's|http://127.0.0.1:([0-9]+)/.*|\1|' <<<"$address")
token=${address##*token=}
auth="Authorization: Bearer $token"
call() {
  curl -s -H "$auth" -H "Content-Type: application/json" \
    --data "{\"name\":\"main.App.$1\",\"args\":$2}" "http://127.0.0.1:$port/call"
}
curl -s -N -H "$auth" "http://127.0.0.1:$port/events" | wc -c >"$work/events.bytes" &
sleep 0.5
start=$(date +%s.%N)
call ScanFolder "[\"$folder\"]" >/dev/null
until [ "$(call IsDriveScanned "[\"$folder\"]")" = '{"result":true}' ]; do sleep 0.2; done
end=$(date +%s.%N)
sleep 1  # the final listing reaches the listener
webpid=$(pgrep -P "$timepid" || true)  # the program under time, its only child
echo "web after the scan: $(grep VmRSS /proc/"$webpid"/status)"
kill -TERM "$webpid"
wait "$timepid" || true
sleep 0.5
echo "web: $(grep 'Maximum resident' "$work/web.time")"
echo "event stream bytes: $(cat "$work/events.bytes")"
echo "scan seconds: $(echo "$end - $start" | bc)"
