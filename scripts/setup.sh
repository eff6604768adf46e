#!/bin/sh
# Installs the build packages Paksmith needs when they are missing.
# As root it runs apt-get itself; otherwise it prints the command to run and fails.
set -e
missing=""
need() { dpkg -s "$1" >/dev/null 2>&1 || missing="$missing $1"; }
for p in cmake g++ make pkg-config libpng-dev libdeflate-dev libgtest-dev libxxhash-dev libisal-dev nlohmann-json3-dev; do need "$p"; done
# The tests run the README's ninja rule.
need ninja-build
# The tests run the example and benchmark generators, which need only Python 3.
command -v python3 >/dev/null 2>&1 || need python3
# `setup.sh browser` (run by `make test`) also wants Debian's chromium, in which
# the SHOW page of the example pack is tested.
if [ "${1:-}" = browser ]; then
  command -v chromium >/dev/null 2>&1 || need chromium
  # The language server is tested in real editors, headless, and the VS Code
  # extension's grammar with node.
  for p in neovim emacs-nox elpa-eglot; do need "$p"; done
  command -v node >/dev/null 2>&1 || need nodejs
  command -v npm >/dev/null 2>&1 || need npm
fi
# `setup.sh bench` also wants GNU time for peak memory.
if [ "${1:-}" = bench ]; then
  [ -x /usr/bin/time ] || need time
fi
# `setup.sh fuzz` also wants clang with its fuzzing and sanitizer runtimes.
if [ "${1:-}" = fuzz ]; then
  for p in clang libclang-rt-dev; do need "$p"; done
fi
# `setup.sh npm FOLDER` installs the npm packages of the grammar test into
# FOLDER/node_modules, once.
if [ "${1:-}" = npm ]; then
  folder="$2"
  [ -d "$folder/node_modules/vscode-textmate" ] && [ -d "$folder/node_modules/vscode-oniguruma" ] && exit 0
  mkdir -p "$folder"
  cd "$folder"
  [ -f package.json ] || echo '{"name": "paksmith-test-tools", "private": true}' > package.json
  npm install --no-audit --no-fund --silent vscode-textmate@9 vscode-oniguruma@2
  exit 0
fi
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "setup: installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q || true
  apt-get install -y -q $missing
else
  echo "setup: missing build packages:$missing" >&2
  echo "setup: run: sudo apt-get install -y$missing" >&2
  exit 1
fi
