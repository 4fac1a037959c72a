#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (plus float-to-int overflow checks, which GCC keeps out of "undefined"),
# halting on the first report.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
dir="${KYVORA_CHECK_BUILD_ROOT:-.}/build-asan"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKYVORA_SANITIZE=address,undefined,float-cast-overflow -DKYVORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd "$dir" && ctest --output-on-failure -j"$(nproc)")
echo "asan-ubsan: $(( $(date +%s) - start )) s"
