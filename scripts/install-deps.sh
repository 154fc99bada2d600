#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine.
# As root it uses apt-get; otherwise it names the packages that are missing
# and stops only when a required one is among them.
set -eu

# Without these the suite does not build or its tests do not run.
required="cmake make g++ pkg-config libgtest-dev libsqlite3-dev"
# Without these a part is left out or its tests are skipped: the demo screen
# (libsdl2-dev, libxmp-dev) and its window tests (xvfb, xauth); the export's
# tests (sqlite3, jq), the man pages (mandoc), fuzzing (clang,
# libclang-rt-14-dev), the package (dpkg-dev, fakeroot, file) with its
# check (lintian), kobfs with its mounted tests (libfuse3-dev, fuse3), and
# kobview (libncurses-dev) with its terminal tests (tmux).
optional="libsdl2-dev libxmp-dev xvfb xauth sqlite3 mandoc clang libclang-rt-14-dev dpkg-dev fakeroot file jq lintian libfuse3-dev fuse3 libncurses-dev tmux"

missing_of() {
    local p out=""
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            out="$out $p"
        fi
    done
    echo "$out"
}

# shellcheck disable=SC2086
missing_required=$(missing_of $required)
# shellcheck disable=SC2086
missing_optional=$(missing_of $optional)
missing="$missing_required$missing_optional"
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
elif [ -n "$missing_required" ]; then
    echo "These packages are missing; install them (as root: apt-get install$missing)" >&2
    exit 1
else
    echo "Optional packages are missing; the parts that need them are left out or their tests skipped (as root: apt-get install$missing_optional)" >&2
fi
