#!/bin/sh
# Builds the libraries of the Windows exe from Debian's own sources with the
# mingw-w64 cross compiler, as static libraries installed under DEPS (by
# default build-windows/deps). Each library is built once: a stamp holding
# its Debian version keeps it until the version changes.
#   zlib       Debian's libz-mingw-w64-dev (already built for mingw)
#   libpng     `apt-get source libpng1.6`
#   libdeflate `apt-get source libdeflate`
#   ISA-L      `apt-get source libisal` (its mingw build assembles with yasm)
#   googletest Debian's googletest package, which ships its sources
#   xxHash     the header of libxxhash-dev
# The upstream versions are pinned below to those Debian bookworm ships; a
# source package of another upstream version is refused. Debian's revision
# (a security update) may move on and is taken as the archive has it.
set -eu
DEPS=${1:-build-windows/deps}
JOBS=${JOBS:-2}
PNG_VERSION=1.6.39
DEFLATE_VERSION=1.14
ISAL_VERSION=2.30.0
HOST=x86_64-w64-mingw32
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
mkdir -p "$DEPS/src" "$DEPS/include" "$DEPS/lib/pkgconfig" "$DEPS/licences"
DEPS=$(cd "$DEPS" && pwd)

built() { [ -f "$DEPS/stamp-$1" ] && [ "$(cat "$DEPS/stamp-$1")" = "$2" ]; }
stamp() { echo "$2" >"$DEPS/stamp-$1"; }

# Source packages still to fetch, as "name upstream-version" lines.
wanted=""
for dep in "libpng1.6 $PNG_VERSION" "libdeflate $DEFLATE_VERSION" "libisal $ISAL_VERSION"; do
  set -- $dep
  ls -d "$DEPS/src/$1-$2" >/dev/null 2>&1 || wanted="$wanted $1"
done

if [ -n "$wanted" ]; then
  # apt-get source needs deb-src lines: the same archives as the binary
  # packages, added for this fetch and removed after it.
  list=/etc/apt/sources.list.d/paksmith-windows-src.sources
  if [ "$(id -u)" != 0 ]; then
    echo "windows_deps: fetching Debian sources ($wanted) needs root for a deb-src entry" >&2
    exit 1
  fi
  added=""
  if ! apt-cache showsrc libdeflate 2>/dev/null | grep -q '^Package:'; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
    added=yes
    trap 'rm -f "$list"' EXIT
    apt-get update -q >/dev/null
  fi
  (cd "$DEPS/src" && apt-get source -q $wanted)
  if [ -n "$added" ]; then rm -f "$list"; trap - EXIT; fi
fi

debian_version() { sed -n 's/^Version: //p' "$DEPS/src/$1"_*.dsc | head -1; }
check_upstream() {
  [ -d "$DEPS/src/$1-$2" ] || {
    echo "windows_deps: Debian's $1 is not version $2 ($(ls -d "$DEPS/src/$1"-* 2>/dev/null));" \
         "update the pinned version in $0" >&2
    exit 1
  }
}

# zlib and the headers of xxHash and nlohmann-json are taken from Debian's
# packages as they are.
cp /usr/include/xxhash.h "$DEPS/include/"
rm -rf "$DEPS/include/nlohmann" && cp -r /usr/include/nlohmann "$DEPS/include/"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$DEPS/licences/zlib.txt"
cp /usr/share/doc/libxxhash-dev/copyright "$DEPS/licences/xxhash.txt"
cp /usr/share/doc/nlohmann-json3-dev/copyright "$DEPS/licences/nlohmann-json.txt"

check_upstream libpng1.6 "$PNG_VERSION"
v=$(debian_version libpng1.6)
if ! built libpng "$v"; then
  rm -rf "$DEPS/build-libpng"
  cmake -S "$DEPS/src/libpng1.6-$PNG_VERSION" -B "$DEPS/build-libpng" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DPAKSMITH_WINDOWS_DEPS="$DEPS" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DCMAKE_C_FLAGS=-O2 >/dev/null
  cmake --build "$DEPS/build-libpng" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build-libpng" >/dev/null
  stamp libpng "$v"
fi
cp "$DEPS/src/libpng1.6-$PNG_VERSION/LICENSE" "$DEPS/licences/libpng.txt"

check_upstream libdeflate "$DEFLATE_VERSION"
v=$(debian_version libdeflate)
if ! built libdeflate "$v"; then
  src=$DEPS/src/libdeflate-$DEFLATE_VERSION
  make -C "$src" clean >/dev/null
  make -C "$src" -j "$JOBS" CC=$HOST-gcc-posix AR=$HOST-ar CFLAGS=-O2 libdeflatestatic.lib >/dev/null
  cp "$src/libdeflate.h" "$DEPS/include/"
  cp "$src/libdeflatestatic.lib" "$DEPS/lib/libdeflate.a"
  cat >"$DEPS/lib/pkgconfig/libdeflate.pc" <<EOF
Name: libdeflate
Description: Fast implementation of DEFLATE, zlib and gzip
Version: $DEFLATE_VERSION
Libs: -L$DEPS/lib -ldeflate
Cflags: -I$DEPS/include -DLIBDEFLATE_STATIC
EOF
  stamp libdeflate "$v"
fi
cp "$DEPS/src/libdeflate-$DEFLATE_VERSION/COPYING" "$DEPS/licences/libdeflate.txt"

check_upstream libisal "$ISAL_VERSION"
v=$(debian_version libisal)
if ! built libisal "$v"; then
  src=$DEPS/src/libisal-$ISAL_VERSION
  make -C "$src" -f Makefile.unx clean >/dev/null 2>&1 || true
  make -C "$src" -f Makefile.unx -j "$JOBS" arch=mingw CC=$HOST-gcc-posix AR=$HOST-ar lib >/dev/null
  mkdir -p "$DEPS/include/isa-l"
  cp "$src"/include/*.h "$DEPS/include/isa-l/"
  cp "$src/include/isa-l.h" "$DEPS/include/" 2>/dev/null || true
  cp "$src/bin/isa-l.a" "$DEPS/lib/libisal.a"
  cat >"$DEPS/lib/pkgconfig/libisal.pc" <<EOF
Name: libisal
Description: Library for storage systems
Version: $ISAL_VERSION
Libs: -L$DEPS/lib -lisal
Cflags: -I$DEPS/include
EOF
  stamp libisal "$v"
fi
cp "$DEPS/src/libisal-$ISAL_VERSION/LICENSE" "$DEPS/licences/isa-l.txt"

v=$(dpkg-query -W -f '${Version}' googletest)
if ! built googletest "$v"; then
  rm -rf "$DEPS/build-googletest"
  cmake -S /usr/src/googletest -B "$DEPS/build-googletest" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DPAKSMITH_WINDOWS_DEPS="$DEPS" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$DEPS/build-googletest" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build-googletest" >/dev/null
  stamp googletest "$v"
fi
