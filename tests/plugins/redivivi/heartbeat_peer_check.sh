#!/bin/bash
# The analysis plug-in, loaded by the host check in its own process, as a
# meter peer sees it in the user's block: a fresh, moving heartbeat and the
# calibration counter its state restore stepped.
# usage: heartbeat_peer_check.sh VST3CHECK METERPEER BUNDLE
set -u
check=$1 peer=$2 bundle=$3
out=$(mktemp)
trap 'rm -f "$out"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null' EXIT
"$check" --plugin "$bundle" --name "Cantabel Redivivi" --vendor "Nivora" --category "Fx|Fx Analyzer" \
    --inputs 2 --outputs 2 --input-bus "Entrada" --output-bus "Salida" --midi 0 --hold-ms 4000 >"$out" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
    grep -q holding "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
grep -q holding "$out" || { cat "$out"; echo "the host check never held the plug-in"; exit 1; }
sleep 0.5
name="/CantabelRuduvuzes13-$(id -u)"
# The first answer is the opening; then heartbeat at 984128, calibration counter at 984132, piece switch at 986844
answers=$( { echo now; echo "get 984128 u"; echo "get 984132 u"; echo "get 986844 i"; sleep 0.6;
             echo now; echo "get 984128 u"; echo quit; } | "$peer" "$name" | tail -n +2)
read -r now1 beat1 counter switch now2 beat2 <<<"$(echo $answers)"
echo "peer: now $now1 heartbeat $beat1 counter $counter switch $switch; now $now2 heartbeat $beat2"
fail=0
[ $(( (now1 - beat1) & 0xffffffff )) -lt 3000 ] || { echo "heartbeat is stale"; fail=1; }
[ "$beat2" != "$beat1" ] || { echo "heartbeat does not move"; fail=1; }
[ "$counter" -ge 1 ] || { echo "calibration counter never stepped"; fail=1; }
[ "$switch" = 0 ] || { echo "piece analysis switched on by itself"; fail=1; }
wait "$pid"; rc=$?; pid=
cat "$out"
[ $rc -eq 0 ] || fail=1
exit $fail
