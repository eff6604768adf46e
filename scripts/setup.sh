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
# It also wants vim, whose quickfix list reads CHECK's findings in a test, and
# npm, which fetches the SARIF validator and the grammar test's packages into
# the build tree (`setup.sh browser <build folder>`, below).
if [ "${1:-}" = browser ]; then
  command -v chromium >/dev/null 2>&1 || need chromium
  command -v vim >/dev/null 2>&1 || need vim-nox
  command -v npm >/dev/null 2>&1 || need npm
  # The language server is tested in real editors, headless (Neovim; Emacs
  # with eglot), and the VS Code extension's grammar with node.
  for p in neovim emacs-nox elpa-eglot; do need "$p"; done
  command -v node >/dev/null 2>&1 || need nodejs
fi
# `setup.sh bench` also wants GNU time for peak memory.
if [ "${1:-}" = bench ]; then
  [ -x /usr/bin/time ] || need time
fi
# `setup.sh windows` (run by `make windows`, `make dist` and `make test`) also
# wants the mingw-w64 cross compiler with the posix thread model, Debian's
# zlib for mingw, yasm for ISA-L's assembly, googletest's sources, wine to
# run the exe and zip for the release archive; `setup.sh libc++` clang's C++
# library for the build that stands in for macOS.
if [ "${1:-}" = windows ]; then
  for p in g++-mingw-w64-x86-64-posix libz-mingw-w64-dev yasm googletest dpkg-dev wine wine64 zip; do need "$p"; done
fi
if [ "${1:-}" = libc++ ]; then
  for p in clang libc++-dev libc++abi-dev googletest; do need "$p"; done
fi
# `setup.sh fuzz` also wants clang with its fuzzing and sanitizer runtimes.
if [ "${1:-}" = fuzz ]; then
  for p in clang libclang-rt-dev; do need "$p"; done
fi
if [ -n "$missing" ]; then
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
fi
# Microsoft's SARIF Multitool from npm, into <build folder>/npm, where the
# test of CHECK's SARIF output finds it; nothing is installed globally.
if [ "${1:-}" = browser ] && [ -n "${2:-}" ]; then
  tools="$2/npm"
  if [ ! -x "$tools/node_modules/.bin/sarif-multitool" ]; then
    mkdir -p "$tools"
    echo "setup: installing @microsoft/sarif-multitool into $tools"
    npm install --no-audit --no-fund --loglevel=error --prefix "$tools" @microsoft/sarif-multitool@5.7.0
  fi
  # vscode-textmate and vscode-oniguruma, with which the test of the VS Code
  # extension's TextMate grammar runs it as the editor does.
  if [ ! -d "$tools/node_modules/vscode-textmate" ] || [ ! -d "$tools/node_modules/vscode-oniguruma" ]; then
    mkdir -p "$tools"
    echo "setup: installing vscode-textmate and vscode-oniguruma into $tools"
    npm install --no-audit --no-fund --loglevel=error --prefix "$tools" vscode-textmate@9.4.1 vscode-oniguruma@2.0.1
  fi
fi
