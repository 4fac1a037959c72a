#!/usr/bin/env bash
# The Python package's tests (python/tests, pytest) against the build in
# build/: the records, the calls, the stream reader and replay against
# kyvora-replay, memory, threads, the example and an offline pip install.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
# The interpreter with Debian's numpy and pytest (a python3 earlier on PATH
# may lack them).
py=""
for c in ${PYTHON:-} python3 /usr/bin/python3; do
  if command -v "$c" >/dev/null 2>&1 && "$c" -c "import numpy, pytest" >/dev/null 2>&1; then
    py=$c
    break
  fi
done
if [ -z "$py" ]; then
  echo "python: no python3 with numpy and pytest (see scripts/deps/python.txt)" >&2
  exit 1
fi
[ -f build/lib/kyvora_layout.json ] && [ -x build/bin/kyvora-replay ] || bash scripts/build.sh >/dev/null
export KYVORA_LIB_DIR="$PWD/build/lib" KYVORA_BUILD_DIR="$PWD/build"
export PYTHONPATH="$PWD/python${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
rc=0
"$py" -m pytest -q -p no:cacheprovider python/tests || rc=$?
if [ "$rc" -eq 5 ]; then
  echo "python: pytest collected no tests" >&2
  exit 1
fi
[ "$rc" -eq 0 ] || exit "$rc"
echo "python: $(( $(date +%s) - start )) s"
