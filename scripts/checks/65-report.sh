#!/usr/bin/env bash
# kyvora-replay's HTML report in a real browser: headless Chromium renders
# the report of each shipped example (and of a long stream), and the DOM is
# checked against the tool's JSON (cards, badges, groups, stars).
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -x build/bin/kyvora-replay ] || bash scripts/build.sh
python3 tests/replay/report_check.py build/bin/kyvora-replay "$PWD"
