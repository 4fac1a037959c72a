#!/usr/bin/env bash
# Cross-builds the library and the unit tests for AArch64 with Debian's
# g++-aarch64-linux-gnu and the arm64 multiarch packages, runs the tests
# under qemu-aarch64 (the unit tests; the host tools and their end-to-end
# tests stay on x86-64), and compares the library's answers on the sample
# frames with the x86-64 build's, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
root="${KYVORA_CHECK_BUILD_ROOT:-.}"
arm="$root/build-aarch64"
host="$root/build-digest"
cmake -S . -B "$arm" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DKYVORA_BUILD_BENCH=OFF -DKYVORA_BUILD_TOOLS=OFF >/dev/null
cmake --build "$arm" -j"$(nproc)" >/dev/null
(cd "$arm" && ctest --output-on-failure -j"$(nproc)")

# The same digest program (tests/digest, built with the tests), built
# natively with the same compiler family.
cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKYVORA_BUILD_BENCH=OFF -DKYVORA_BUILD_TOOLS=OFF >/dev/null
cmake --build "$host" -j"$(nproc)" --target kyvora-digest >/dev/null
"$host/bin/kyvora-digest" >"$root/digest-x86_64.txt"
qemu-aarch64 -L / "$arm/bin/kyvora-digest" >"$root/digest-aarch64.txt"
if ! cmp -s "$root/digest-x86_64.txt" "$root/digest-aarch64.txt"; then
  echo "aarch64: answers differ from x86-64:" >&2
  diff "$root/digest-x86_64.txt" "$root/digest-aarch64.txt" | head -40 >&2
  exit 1
fi
echo "aarch64: $(wc -l <"$root/digest-x86_64.txt") answers identical to x86-64"
echo "aarch64: $(( $(date +%s) - start )) s"
