#!/usr/bin/env bash
# How much the light first run installs on a fresh machine, next to the test
# command: a simulated apt-get install (-s, nothing is changed) of the
# packages of scripts/deps/first-run.list, and of every scripts/deps/*.txt,
# onto a minimal Debian (the packages of priority required, apt, and what
# they depend on, taken from this machine's dpkg status), summing the
# Installed-Size of every package apt would add.
#
#   bash scripts/first-run-size.sh [--arm64]   # --arm64: also setup.d's arm64 set
# Needs the package index (apt-get update) and python3; takes a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/status" <<'EOF'
import re, sys
paras = {}
for para in open('/var/lib/dpkg/status').read().split('\n\n'):
    m = re.search(r'^Package: (\S+)', para, re.M)
    a = re.search(r'^Architecture: (\S+)', para, re.M)
    if m and a and a.group(1) != 'arm64' and 'install ok installed' in para:
        paras[m.group(1)] = para
def field(p, f):
    m = re.search(r'^' + f + r': (.*(?:\n .*)*)', p, re.M)
    return m.group(1).replace('\n', ' ') if m else ''
provides = {}
for n, p in paras.items():
    for x in field(p, 'Provides').split(','):
        if x.strip():
            provides.setdefault(x.strip().split(' ')[0], n)
todo = [n for n, p in paras.items()
        if re.search(r'^(Priority: required|Essential: yes)', p, re.M) or n == 'apt']
keep = set()
while todo:
    n = todo.pop()
    if n in keep:
        continue
    keep.add(n)
    for dep in (field(paras[n], 'Depends') + ',' + field(paras[n], 'Pre-Depends')).split(','):
        for alt in dep.split('|'):
            name = alt.strip().split(' ')[0].split(':')[0]
            t = name if name in paras else provides.get(name)
            if t:
                todo.append(t)
                break
open(sys.argv[1], 'w').write('\n\n'.join(paras[n] for n in sorted(keep)) + '\n')
print('minimal base: %d packages' % len(keep))
EOF

# size LABEL PKG...: packages apt would add and their installed size.
size() {
  local label=$1
  shift
  apt-get install -s --no-install-recommends -o Dir::State::status="$work/status" "$@" >"$work/sim" 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
  local n kib
  n=$(grep -c '^Inst ' "$work/sim" || true)
  # One apt-cache call for all; a version listed by two sources counts once.
  # shellcheck disable=SC2046
  kib=$(apt-cache show $(awk '/^Inst /{v=$3; gsub(/[()]/, "", v); print $2 "=" v}' "$work/sim") 2>/dev/null |
        awk '/^Package: /{p=$2} /^Version: /{v=$2} /^Architecture: /{a=$2}
             /^Installed-Size: /{k=p" "v" "a; if (!(k in seen)) {seen[k]=1; t+=$2}} END{print t+0}')
  printf '%-28s %4d packages, %5d MiB\n' "$label" "$n" $((kib / 1024))
}

pkgs_of() { cat "$@" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u; }
first=()
while read -r f; do
  f=${f%%#*}
  f=${f//[[:space:]]/}
  [ -n "$f" ] && first+=("scripts/deps/$f")
done <scripts/deps/first-run.list
# shellcheck disable=SC2046
size "run-example.sh (light)" $(pkgs_of "${first[@]}")
all=$(pkgs_of scripts/deps/*.txt)
if [ "${1:-}" = "--arm64" ]; then
  all="$all $(grep -oh '[a-z0-9.+-]*:arm64' scripts/setup.d/*.sh | sort -u)"
fi
# shellcheck disable=SC2086
size "test.sh (everything)" $all
