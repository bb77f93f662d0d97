#!/bin/bash
# With every slot of the user's block held by another live process, the host
# check's instance runs unconnected and leaves those slots alone.
# Usage: unconnected_host_check.sh METERPEER VST3CHECK BUNDLE WINDOW_PNG
set -u
peer=$1 check=$2 bundle=$3 png=$4
block=$(mktemp -u /tmp/ruduvuz-peer.XXXXXX)
mkfifo "$block.in" "$block.out"
owned=()
# The peer's slots are freed before it ends: a live slot left behind would
# count as a meter for the next three seconds.
finish() {
  for s in "${owned[@]}"; do echo "release $s" >&3 && read -r -t 5 _ <&4; done
  exec 3>&- 4<&-
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  rm -f "$block.in" "$block.out"
}
trap finish EXIT
# The user's own block, as every plug-in opens it.
"$peer" "/CantabelRuduvuzes13-$(id -u)" < "$block.in" > "$block.out" &
pid=$!
exec 3> "$block.in" 4< "$block.out"
read -r -t 10 opened <&4 || { echo "peer gave no answer"; exit 1; }
[ "$opened" = "open 1" ] || { echo "peer could not open the block: $opened"; exit 77; }
ask() { echo "$1" >&3; read -r -t 10 answer <&4; echo "$answer"; }
# Live meters of other processes may hold some slots; the peer takes the rest.
while :; do
  answer=$(ask "claim")
  slot=${answer#slot }
  [ "$slot" -ge 0 ] 2>/dev/null || break
  owned+=("$slot")
done
ask "beatevery 200" > /dev/null
[ ${#owned[@]} -gt 0 ] || { echo "no free slot for the peer"; exit 77; }
for s in "${owned[@]}"; do ask "set $((64 + 7688 * s + 8)) i 4242" > /dev/null; done
held=${#owned[@]}
"$check" --plugin "$bundle" --name "Cantabel Ruduvuz" --vendor "Nivora" --category "Fx|Fx Analyzer" \
  --inputs 2 --outputs 2 --input-bus "Entrada" --output-bus "Salida" --midi 0 --window-png "$png" || exit 1
for s in "${owned[@]}"; do
  value=$(ask "get $((64 + 7688 * s + 8)) i")
  [ "$value" = "4242" ] || { echo "slot $s track word became $value"; exit 1; }
done
echo "the instance ran unconnected beside $held slots"
