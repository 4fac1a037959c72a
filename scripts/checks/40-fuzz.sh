#!/usr/bin/env bash
# Every libFuzzer target (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# for a bounded time, all at once, from the generated seeds plus the test and
# example configuration files. Any crash, leak or sanitizer report fails.
# KYVORA_FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
secs=${KYVORA_FUZZ_SECONDS:-60}
dir="${KYVORA_CHECK_BUILD_ROOT:-.}/build-fuzz"
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKYVORA_BUILD_FUZZ=ON \
  -DKYVORA_SANITIZE=address,undefined -DKYVORA_BUILD_TESTS=OFF -DKYVORA_BUILD_BENCH=OFF \
  -DKYVORA_BUILD_TOOLS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target kyvora_fuzz >/dev/null

work="$dir/fuzz-run"
rm -rf "$work"
mkdir -p "$work"
"$dir/bin/kyvora-fuzz-seeds" --seeds "$work/seeds" >/dev/null
# Configuration files shipped with the tests and the examples seed the reader too.
find tests examples -name '*.xml' -type f -exec cp {} "$work/seeds/config_bytes/" \; 2>/dev/null || true

# Impossible sizes come back null from the allocator, as from the C library.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:halt_on_error=1:abort_on_error=0:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
targets=(integrate questions config_bytes config_file)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus-$t" "$work/artifacts-$t"
  dict=()
  case "$t" in config_bytes) dict=(-dict="$work/seeds/config.dict") ;; esac
  "$dir/bin/fuzz_$t" -max_total_time="$secs" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$work/artifacts-$t/" "$work/corpus-$t" "$work/seeds/$t" \
    >"$work/$t.log" 2>&1 &
  pids+=($!)
done
fail=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then rc=0; else rc=$?; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$work/$t.log" | tail -1 || true)
  if [ "$rc" -ne 0 ] || ls "$work/artifacts-$t"/* >/dev/null 2>&1; then
    echo "fuzz: $t FAILED (exit $rc); log $work/$t.log, inputs in $work/artifacts-$t/" >&2
    grep -E 'ERROR|SUMMARY|runtime error|#[0-9]+ 0x' "$work/$t.log" | head -40 >&2 || true
    fail=1
  else
    echo "fuzz: $t ${execs:-?} executions in ${secs} s, ${cov:-cov: ?}"
  fi
done
[ "$fail" -eq 0 ]
echo "fuzz: $(( $(date +%s) - start )) s"
