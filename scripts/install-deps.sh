#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine.
# As root it uses apt-get; otherwise it names the packages that are missing.
set -eu

packages="cmake make g++ pkg-config libgtest-dev libsdl2-dev libxmp-dev xvfb xauth libsqlite3-dev sqlite3 mandoc clang libclang-rt-14-dev dpkg-dev fakeroot file jq"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
else
    echo "These packages are missing; install them (as root: apt-get install$missing)" >&2
    exit 1
fi
