# A script for sh, made by koblist from the templates kopf.sh, haupt.sh and
# fuss.sh: lists the files of every group of one partition of a KOB catalogue
# with kobdir, one file SHORTNAME.lst per group, in the current directory.
# Every text from the catalogue stands in single quotes, as one word.
partition=$qP$
fehler=0
# printf, but on a terminal with the control bytes of the line (catalogue
# texts among them) shown as ?, as the programs show them, so that no
# catalogue text can act on the terminal; its line ends stay.
zeige() {
    if [ -t 1 ]; then
        printf "$@" | tr '\001-\011\013-\037\177' '[?*]'
    else
        printf "$@"
    fi
}
zeige 'kobdir %s, koblist %s\n' $qADV$ $qALV$
zeige 'Liste aller Dateien in KOB, Partition %s (%s), nach Gruppen:\n' "$partition" $qpb$

# One group: its files into SHORTNAME.lst (a / in the short name becomes _,
# so that every list stays in this directory). Exit status 1 of kobdir is a
# group without files; anything above is an error. kobdir takes a word that
# begins with / as its option (/X would start its demo screen), so a group
# whose short name begins with / cannot be asked for: it is reported.
gruppe() {
    case $1 in
    /*)
        zeige '  Gruppe %-8s  %s: Kurzname beginnt mit /, nicht abfragbar\n' "$1" "$2" >&2
        fehler=1
        return
        ;;
    esac
    liste=$(printf '%s' "$1" | tr / _).lst
    zeige '  Gruppe %-8s  %s -> %s\n' "$1" "$2" "$liste"
    kobdir "$1"'\\*.*' /"$partition" /nf >"$liste" || [ $? -eq 1 ] || fehler=1
}

