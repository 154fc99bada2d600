#!/usr/bin/env bash
# Shows the suite on the sample catalogue (called by `make run`):
#   scripts/run-sample.sh BUILD RUNDIR
# builds the catalogue of sample/sammlung.txt with mkkob into RUNDIR/katalog,
# writes RUNDIR/KOB.CFG pointing at it, sets KOB to RUNDIR and runs the
# programs that are built: listings, statistics, the sh script koblist makes
# of the shipped sh templates, run by sh, and an export with a query of it. KOBTEXT is left as it is (unset: UTF-8 output,
# whatever the locale; KOBTEXT=dos for the CP437 form).
# Every command is printed as the shell reads it, so that the lines after
# "$ " can be pasted into a shell as they stand.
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
# The sh templates that are installed in share/kob/templates/.
cp "$root/doc/templates/kopf.sh" "$root/doc/templates/haupt.sh" "$root/doc/templates/fuss.sh" \
    "$rundir/"
export KOB="$rundir"

if [ -t 1 ]; then
    bold=$'\033[1m' dim=$'\033[2m' off=$'\033[0m'
else
    bold='' dim='' off=''
fi

# One word as the shell reads it back: as it stands when it holds only
# characters the shell leaves alone, else in single quotes.
quote() {
    if [[ -n $1 && $1 != *[!A-Za-z0-9_./:=+,@%-]* ]]; then
        printf '%s' "$1"
    else
        printf "'%s'" "${1//\'/\'\\\'\'}"
    fi
}

quote_all() {
    local word sep=''
    for word in "$@"; do
        printf '%s' "$sep"
        quote "$word"
        sep=' '
    done
}

# Runs one command in the run directory, shows it and its exit code; the
# programs end with 1 for "nothing found", which is no failure here.
show() {
    printf '\n%s$ %s%s\n' "$bold" "$(quote_all "$@")" "$off"
    local rc=0
    (cd "$rundir" && "$@") || rc=$?
    printf '%s(exit code %d)%s\n' "$dim" "$rc" "$off"
}

# The same with standard output into a file of the run directory.
show_into() {
    local file=$1
    shift
    printf '\n%s$ %s > %s%s\n' "$bold" "$(quote_all "$@")" "$(quote "$file")" "$off"
    local rc=0
    (cd "$rundir" && "$@" >"$file") || rc=$?
    printf '%s(exit code %d)%s\n' "$dim" "$rc" "$off"
}

echo "Sample catalogue: $katalog"
echo "Configuration:    $rundir/KOB.CFG"
echo "The commands below run in the run directory with KOB set:"
printf '\n%s$ cd %s%s\n' "$bold" "$(quote "$rundir")" "$off"
printf '%s$ export KOB=%s%s\n' "$bold" "$(quote "$KOB")" "$off"

kobdir="$build/kobdir/kobdir"
kobstat="$build/kobstat/kobstat"
koblist="$build/koblist/koblist"
kobexport="$build/kobexport/kobexport"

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
    # The lister's version goes into the script through a version file.
    version=()
    if [ -x "$kobdir" ]; then
        show_into kobdir.ver "$kobdir" /v
        version=(/vkobdir.ver)
    fi
    # A script for sh, one kobdir list per group; it calls kobdir by name.
    show "$koblist" kopf.sh haupt.sh fuss.sh alle.sh "${version[@]}"
    if [ -f "$rundir/alle.sh" ] && [ -x "$kobdir" ]; then
        show env PATH="$(dirname "$kobdir"):$PATH" sh alle.sh
        show cat MODS.lst
    fi
fi

if [ -x "$kobexport" ]; then
    show "$kobexport" -o kob.db
    if command -v sqlite3 >/dev/null 2>&1; then
        # The README's query for the largest groups, on one line so that it
        # can be pasted as shown.
        show sqlite3 -header -column kob.db "SELECT partition, group_short, COUNT(*) AS files, SUM(size) AS bytes FROM catalogue GROUP BY partition, group_record ORDER BY bytes DESC LIMIT 10;"
    else
        echo
        echo "sqlite3 is not installed: no query of kob.db shown (scripts/install-deps.sh)"
    fi
fi
