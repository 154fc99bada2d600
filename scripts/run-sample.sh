#!/usr/bin/env bash
# Shows the suite on the sample catalogue (called by `make run`):
#   scripts/run-sample.sh BUILD RUNDIR
# builds the catalogue of sample/sammlung.txt with mkkob into RUNDIR/katalog,
# writes RUNDIR/KOB.CFG pointing at it, sets KOB to RUNDIR and runs the
# programs that are built. KOBTEXT is left as it is (unset: UTF-8 output,
# whatever the locale; KOBTEXT=dos for the CP437 form).
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD RUNDIR" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$1" ]; then
    echo "run-sample: build directory $1 not found; run 'make build' first" >&2
    exit 1
fi
build=$(cd "$1" && pwd)
mkkob="$build/tools/mkkob"
if [ ! -x "$mkkob" ]; then
    echo "run-sample: $mkkob not found; run 'make build' first" >&2
    exit 1
fi

mkdir -p "$2"
rundir=$(cd "$2" && pwd)
katalog="$rundir/katalog"
# A fresh catalogue each time, so no file of an earlier run stays behind.
rm -rf "$katalog"
"$mkkob" "$root/sample/sammlung.txt" "$katalog"

cfg=$(<"$root/sample/KOB.CFG")
printf '%s\n' "${cfg//@KATALOG@/$katalog/}" >"$rundir/KOB.CFG"
cp "$root/sample/kopf.txt" "$root/sample/haupt.txt" "$root/sample/fuss.txt" "$rundir/"
export KOB="$rundir"

if [ -t 1 ]; then
    bold=$'\033[1m' dim=$'\033[2m' off=$'\033[0m'
else
    bold='' dim='' off=''
fi

# Runs one command in the run directory, shows it and its exit code; the
# programs end with 1 for "nothing found", which is no failure here.
show() {
    printf '\n%s$ %s%s\n' "$bold" "$*" "$off"
    local rc=0
    (cd "$rundir" && "$@") || rc=$?
    printf '%s(exit code %d)%s\n' "$dim" "$rc" "$off"
}

echo "Sample catalogue: $katalog"
echo "Configuration:    $rundir/KOB.CFG (KOB=$KOB)"

kobdir="$build/kobdir/kobdir"
kobstat="$build/kobstat/kobstat"
koblist="$build/koblist/koblist"

if [ -x "$kobdir" ]; then
    show "$kobdir"
    show "$kobdir" 'MODS\\*.MOD'
    show "$kobdir" 'SPIELE_0?\*.EXE' /i
    show "$kobdir" 'README.TXT' 'LIESMICH.TXT'
    show "$kobdir" '*.PAS' /1 /k
else
    echo
    echo "kobdir is not built yet; the sample as mkkob reads it back:"
    show "$mkkob" --check "$katalog"
fi

if [ -x "$kobstat" ]; then
    show "$kobstat" /d
fi

if [ -x "$koblist" ]; then
    # The lister's version goes into the batch file through a version file.
    version=()
    if [ -x "$kobdir" ]; then
        (cd "$rundir" && "$kobdir" /v >KOBDIR.VER) || true
        version=(/vKOBDIR.VER)
    fi
    show "$koblist" kopf.txt haupt.txt fuss.txt ALLE.BAT "${version[@]}"
    if [ -f "$rundir/ALLE.BAT" ]; then
        printf '\n%s$ cat ALLE.BAT%s\n' "$bold" "$off"
        tr -d '\r' <"$rundir/ALLE.BAT"
    fi
fi
