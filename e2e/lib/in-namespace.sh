#!/usr/bin/env bash
# Runs a program inside a private mount namespace that has the fixture volumes mounted, and ends
# it when standard input closes (the test is done, or died) or on TERM/INT.
#
#   unshare -m --propagation private -- bash in-namespace.sh IMAGE PROGRAM [ARGS...]
#
# The mounts exist only in this namespace: nothing outside sees them, and they go (the loop
# device with them) when the last process in it ends. A tmpfs over /mnt hides whatever the
# machine has there, so the volume list holds "/" and exactly the two volumes below.
#   /mnt/fixture  the ext4 image (gio trash needs a real file system with a .Trash-UID folder)
#   /mnt/spare    a 1 MiB tmpfs filled to about 70%, so that one usage bar is yellow
set -euo pipefail

image=$1
shift

mount -t tmpfs -o size=64k,mode=755 e2e-mnt /mnt
mkdir /mnt/fixture /mnt/spare
mount -o loop "$image" /mnt/fixture
mount -t tmpfs -o size=1m,mode=755 spare /mnt/spare
head -c 716800 /dev/zero | tr '\0' 'z' >/mnt/spare/filler.bin

exec 3<&0
"$@" </dev/null &
program=$!
cat <&3 >/dev/null &
watcher=$!

stop() {
  kill -TERM "$program" "$watcher" 2>/dev/null || true
}
trap stop TERM INT

# Whichever ends first (the program, or our standard input) ends the other.
wait -n "$program" "$watcher" || true
stop
status=0
wait "$program" || status=$?
exit "$status"
