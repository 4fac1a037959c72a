#!/usr/bin/env bash
# The whole test suite built with ThreadSanitizer; the concurrency test is the
# one that matters here. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
dir="${KYVORA_CHECK_BUILD_ROOT:-.}/build-tsan"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKYVORA_SANITIZE=thread -DKYVORA_BUILD_BENCH=OFF -DKYVORA_BUILD_TOOLS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:report_signal_unsafe=0
# TSan needs the classic address-space layout; kernels with a large mmap
# randomisation break its shadow mapping, so run without randomisation.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
(cd "$dir" && "${run[@]}" ctest --output-on-failure -j"$(nproc)")
echo "tsan: $(( $(date +%s) - start )) s"
