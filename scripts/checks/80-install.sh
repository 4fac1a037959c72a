#!/usr/bin/env bash
# Installs the project as a user would and builds a host of its own against
# it: cpack -G DEB from build/, the package unpacked into a scratch root
# (dpkg -x, no chroot), then examples/example_host.c built once through
# find_package(Kyvora) from that root, once through the build tree's
# exported package and once through pkg-config, and run. Also checks that no
# installed binary points into the build tree, the package's dependencies,
# the version in every place, and the tools' --version.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
src=$PWD
fail() { echo "install: $*" >&2; exit 1; }
# The build the test command made (scripts/build.sh), packaged as it is.
build="${KYVORA_CHECK_BUILD_ROOT:-.}/build"
[ -d "$build" ] || fail "no $build: run scripts/build.sh first"
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kyvora-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^#define KYVORA_VERSION_\(MAJOR\|MINOR\|PATCH\) \+\([0-9]\+\)$/\2/p' include/kyvora/kyvora.h |
          paste -sd.)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version in include/kyvora/kyvora.h"
major=${version%%.*}

# ---- the Debian package ----------------------------------------------------
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/pkg/*.deb)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), header $version"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in android-liblog libtinyxml2 libstdc++6; do
  [[ $depends == *"$dep"* ]] || fail "package does not depend on $dep: $depends"
done
root="$work/root"
dpkg -x "$deb" "$root"
libdir=$(dirname "$(find "$root" -name 'libostrel_kyvora.so' -print -quit)")
[ -n "$libdir" ] || fail "no libostrel_kyvora.so in the package"
for f in "$libdir/libostrel_kyvora.so" "$libdir/libostrel_kyvora.so.$major" \
         "$root/usr/include/kyvora/kyvora.h" "$libdir/cmake/Kyvora/KyvoraConfig.cmake" \
         "$libdir/pkgconfig/kyvora.pc" "$libdir/kyvora/libQuillet.so" \
         "$root/usr/share/kyvora/KYConfig_AC.xml"; do
  [ -e "$f" ] || fail "missing in the package: ${f#"$root"}"
done
[ "$(readelf -d "$libdir/libostrel_kyvora.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')" = "libostrel_kyvora.so.$major" ] ||
  fail "SONAME is not libostrel_kyvora.so.$major"

# No installed binary may look into the build or source tree.
while IFS= read -r f; do
  if readelf -h "$f" >/dev/null 2>&1; then
    rp=$(readelf -d "$f" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
    case "$rp" in *"$build"*|*"$src"*) fail "${f#"$root"} has a run path into the build tree: $rp" ;; esac
  fi
done < <(find "$root" -type f)

# Tools: --version names the tool and the library version; man pages.
for tool in "$root"/usr/bin/*; do
  name=$(basename "$tool")
  out=$("$tool" --version 2>&1) || fail "$name --version failed: $out"
  [[ $out == *"$name $version"* && $out == *"library VERSION v$version"* ]] ||
    fail "$name --version does not print '$name $version' and 'library VERSION v$version': $out"
  [ -e "$root/usr/share/man/man1/$name.1" ] || fail "no man page for $name"
done

# ---- a host of one's own -----------------------------------------------------
expected=$("$build/bin/kyvora-example-host" 2>/dev/null)
mkdir -p "$work/host"
cat >"$work/host/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(example_host C)
find_package(Kyvora $major.0 CONFIG REQUIRED)
message(STATUS "Kyvora \${Kyvora_VERSION} from \${Kyvora_DIR}")
add_executable(example_host "$src/examples/example_host.c")
target_compile_options(example_host PRIVATE -Wall -Wextra -Werror)
target_link_libraries(example_host PRIVATE Kyvora::kyvora)
EOF

# run NAME EXE: the example must load the library from the expected place
# and answer as the build tree's own example host does.
run() {
  local where=$1 exe=$2
  local loaded
  loaded=$(ldd "$exe" | sed -n 's/.*libostrel_kyvora.so[^ ]* => \([^ ]*\).*/\1/p')
  [[ $loaded == "$where"/* ]] || fail "$exe loads libostrel_kyvora from ${loaded:-nowhere}, not $where"
  local out
  out=$("$exe" 2>/dev/null) || fail "$exe failed"
  [ "$out" = "$expected" ] || fail "$exe answers differently:"$'\n'"$out"$'\n'"expected:"$'\n'"$expected"
}

# 1. find_package from the unpacked package (CMAKE_PREFIX_PATH, no hint).
cmake -S "$work/host" -B "$work/b-prefix" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/cfg1.log" 2>&1 ||
  { cat "$work/cfg1.log" >&2; fail "find_package from the installed prefix failed"; }
grep -q "Kyvora $version from $libdir/cmake/Kyvora" "$work/cfg1.log" || fail "wrong package found: $(grep Kyvora "$work/cfg1.log")"
cmake --build "$work/b-prefix" >/dev/null
run "$libdir" "$work/b-prefix/example_host"

# 2. find_package from the build tree.
cmake -S "$work/host" -B "$work/b-tree" -DKyvora_DIR="$build" >"$work/cfg2.log" 2>&1 ||
  { cat "$work/cfg2.log" >&2; fail "find_package from the build tree failed"; }
cmake --build "$work/b-tree" >/dev/null
run "$build/lib" "$work/b-tree/example_host"

# A package of another major version is refused (SameMajorVersion).
sed -i "s/find_package(Kyvora $major.0/find_package(Kyvora $((major + 1)).0/" "$work/host/CMakeLists.txt"
if cmake -S "$work/host" -B "$work/b-major" -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null 2>&1; then
  fail "find_package(Kyvora $((major + 1)).0) accepted version $version"
fi

# 3. pkg-config with the scratch root as sysroot, and the plain compiler line.
pcdir="$libdir/pkgconfig"
pc() { PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$pcdir" pkg-config "$@"; }
[ "$(pc --modversion kyvora)" = "$version" ] || fail "kyvora.pc version $(pc --modversion kyvora), header $version"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o "$work/host-pc" "$src/examples/example_host.c" $(pc --cflags --libs kyvora) \
  -Wl,-rpath,"$libdir"
run "$libdir" "$work/host-pc"

echo "install: package $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB), find_package (prefix, build tree) and pkg-config hosts answer as the example host"
echo "install: $(( $(date +%s) - start )) s"
