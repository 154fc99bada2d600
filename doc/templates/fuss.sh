
printf 'Fertig: jede Gruppe steht in ihrer Datei KURZNAME.lst.\n'
exit "$fehler"
