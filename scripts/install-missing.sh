# Sourced by scripts/setup.sh, scripts/run-example.sh and scripts/setup.d/*.sh: install_missing PKG...
# installs, in one apt-get call, those of the Debian packages that are not
# installed yet (nothing, not even an index update, when all are there), and
# names them first on stderr.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}
