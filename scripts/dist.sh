#!/bin/sh
# Writes the release archives into OUT: paksmith-VERSION-windows-x86_64.zip
# (the exe, README, the pack author's guides, the licence texts of the
# libraries linked into the exe) and paksmith-VERSION-linux-x86_64.tar.gz
# (the program, its man page, README and the guides).
# Usage: dist.sh VERSION LINUX_BUILD WINDOWS_BUILD OUT
set -eu
version=$1 linux=$2 windows=$3 out=$4
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

guides() {
  mkdir -p "$1/docs"
  cp README.md "$1/"
  cp -r docs/. "$1/docs/"
}

name=paksmith-$version-windows-x86_64
mkdir -p "$stage/$name/licences"
cp "$windows/paksmith.exe" "$stage/$name/"
guides "$stage/$name"
cp "$windows"/deps/licences/*.txt "$stage/$name/licences/"
# The C and C++ runtimes of mingw-w64 linked into the exe.
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/$name/licences/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/$name/licences/gcc-runtime.txt"
rm -f "$out/$name.zip"
(cd "$stage" && zip -q -r -X "$out/$name.zip" "$name")

name=paksmith-$version-linux-x86_64
mkdir -p "$stage/$name"
cp "$linux/paksmith" paksmith.1 "$stage/$name/"
guides "$stage/$name"
tar -C "$stage" -czf "$out/$name.tar.gz" "$name"
echo "$out/paksmith-$version-windows-x86_64.zip"
echo "$out/$name.tar.gz"
