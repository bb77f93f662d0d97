#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, writes their seed corpora
# and runs each target for the given time, a few at once.
#
#   bash scripts/fuzz.sh [seconds per target] [target...]
#
# FUZZ_JOBS targets run at once (default 4), FUZZ_BUILD_JOBS compile jobs
# (default 6). Everything lands in build-fuzz/fuzz/: corpus/<target> (the
# growing corpus), findings/<target> (inputs that broke a property or a
# sanitizer), logs/<target>.log; the summary lists executions and findings
# per target. Exits with 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-600}
shift || true
jobs=${FUZZ_JOBS:-4}
out=build-fuzz/fuzz

missing=()
command -v clang++-14 > /dev/null || missing+=(clang-14)
[ -e /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a ] || missing+=(libclang-rt-14-dev)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y "${missing[@]}"
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANTABEL_FUZZ=ON \
  -DCANTABEL_BUILD_TESTS=OFF -DCANTABEL_BUILD_BENCH=OFF > /dev/null
cmake --build build-fuzz -j "${FUZZ_BUILD_JOBS:-6}" --target cantabel_fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

# Seeds: what the engine writes, Debian's MIDI test files and a real
# SoundFont shrunk to a few kilobytes of samples.
# The targets' scratch files (inputs written out for the file readers), in
# memory when /dev/shm is there, gone when the run ends.
scratch=$(mktemp -d /dev/shm/cantabel-fuzz-run-XXXXXX 2> /dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CANTABEL_FUZZ_SCRATCH=$scratch
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
rm -rf "$out/seeds"
mkdir -p "$out/seeds/fuzz_soundfont" "$out/logs"
build-fuzz/tests/fuzz/cantabel_fuzz_seeds "$out/seeds" tests/data/midi/*.mid
for sf2 in /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2; do
  [ -f "$sf2" ] && /usr/bin/python3 scripts/fuzz_sf2_seed.py "$sf2" "$out/seeds/fuzz_soundfont/$(basename "$sf2" .sf2)-reducido.sf2"
done

run_target() {
  local target=$1
  local max_len=65536
  [ "$target" = fuzz_soundfont ] && max_len=400000
  mkdir -p "$out/corpus/$target" "$out/findings/$target" "$out/seeds/$target"
  # Each runs in its own folder, so that nothing lands in the checkout.
  (cd "$out/findings/$target" &&
    "$root/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=4096 \
      -timeout=30 -print_final_stats=1 -artifact_prefix="$root/$out/findings/$target/" \
      "$root/$out/corpus/$target" "$root/$out/seeds/$target") > "$out/logs/$target.log" 2>&1 || true
}

running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

found=0
printf '%-22s %12s %9s %s\n' target executions seconds findings
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "?")
  findings=$(find "$out/findings/$target" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  [ "$findings" -gt 0 ] && found=1
  printf '%-22s %12s %9s %s\n' "$target" "${execs:-?}" "${took:-?}" "$findings"
done
exit "$found"
