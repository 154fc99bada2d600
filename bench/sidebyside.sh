#!/usr/bin/env bash
# Usage: bench/sidebyside.sh BUILD BUILD...  (e.g. a build of main and one of a
# branch): each row runs its command with every build in turn, RUNS times,
# and shows the median milliseconds of each; FILES sets the catalogue size.
# Side by side: the same command with several builds, runs alternating.
set -uo pipefail
FILES=${FILES:-1000000}
RUNS=${RUNS:-7}
BUILDS=("$@")
work=$(mktemp -d /tmp/sidebyside.XXXXXX)
"${BUILDS[0]}/tools/mkkob" --random "$FILES" --seed 1 "$work/kat" >/dev/null
printf '[KOBDIR]\r\nKD_KOBVERZ=%s/\r\n' "$work/kat" >"$work/KOB.CFG"
export KOB="$work" KOBTEXT=dos LC_ALL=C
"${BUILDS[0]}/kobdir/kobdir" /n >"$work/listing.txt"
awk 'NR % 7 == 3 && n < 5000 { s = substr($0, 1, 12); sub(/ *$/, "", s); print s; ++n }' "$work/listing.txt" >"$work/found.txt"
awk '{ n = $0; sub(/\..*/, "", n); printf "%s.NEU\n", substr(n, 1, 7) "Q" }' "$work/found.txt" | paste -d '\n' "$work/found.txt" - >"$work/names.txt"
cd "$work"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
row() {
    local name=$1 cmd=$2 b i s e
    declare -A t
    for ((i = 0; i < RUNS; i++)); do
        for b in "${BUILDS[@]}"; do
            local c=${cmd//@/$b}
            s=$EPOCHREALTIME; eval "$c" >/dev/null 2>&1; e=$EPOCHREALTIME
            t[$b]+="$(awk -v s=$s -v e=$e 'BEGIN{printf "%.2f", (e-s)*1000}') "
        done
    done
    printf '%-28s' "$name"
    for b in "${BUILDS[@]}"; do printf ' %9s' "$(echo ${t[$b]} | tr ' ' '\n' | median)"; done
    echo
}
printf '%-28s' "ms (median of $RUNS)"; for b in "${BUILDS[@]}"; do printf ' %9s' "$(basename $(dirname $b))"; done; echo
row "kobdir 'M*.*' /n | cat" "@/kobdir/kobdir 'M*.*' /n | cat"
row "kobdir /n" "@/kobdir/kobdir /n"
row "kobdir /n | cat" "@/kobdir/kobdir /n | cat"
row "kobdir *.* /i" "@/kobdir/kobdir '*.*' /i"
row "kobstat /g" "@/kobstat/kobstat /g"
row "kobstat /s" "@/kobstat/kobstat /s"
row "kobdir /+names.txt /n" "@/kobdir/kobdir /+names.txt /n"
row "kobdir SUNSET.GIF /n" "@/kobdir/kobdir SUNSET.GIF /n"
row "kobdir /v" "@/kobdir/kobdir /v"
row "kobstat /v" "@/kobstat/kobstat /v"
row "kobexport -f csv" "@/kobexport/kobexport -f csv"
row "kobexport -f jsonl" "@/kobexport/kobexport -f jsonl"
RUNS=3 row "kobexport -o x.db" "rm -f x.db; @/kobexport/kobexport -o x.db"
rm -rf "$work"
