#!/usr/bin/env bash
# The API tests (the public functions through the shared library, as a host
# uses them) under Valgrind memcheck: no error, nothing definitely or
# indirectly lost.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
# The normal build of the test command (build/), made here when missing.
dir="${KYVORA_CHECK_BUILD_ROOT:-.}/build"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
fail=0
for t in "$dir"/bin/api_*_test; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  log="$dir/valgrind-$name.log"
  if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
      --track-origins=yes --num-callers=30 --log-file="$log" \
      "$t" --gtest_brief=1 >/dev/null 2>&1; then
    echo "valgrind: $name clean ($(grep -o 'ERROR SUMMARY: [0-9]* errors' "$log"))"
  else
    echo "valgrind: $name FAILED, see $log" >&2
    cat "$log" >&2
    fail=1
  fi
done
[ "$fail" -eq 0 ]
echo "valgrind: $(( $(date +%s) - start )) s"
