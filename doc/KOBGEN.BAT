@ECHO OFF
REM KOBGEN.BAT - Beispiel zu KOBLIST (Kapitel 11 in KOBDIR.DOK)
REM
REM Erzeugt mit KOBLIST die Batchdatei KOBALLE.BAT und startet sie.
REM KOBALLE.BAT gibt mit KOBDIR ALLE Dateien in KOB, sortiert nach
REM Gruppen, in Dateien aus: eine Datei KURZNAME.LST je Gruppe.
REM
REM Aufruf:  KOBGEN          fuer Partition 0
REM          KOBGEN /3       fuer Partition 3
REM
REM Die drei Vorlagen liegen neben dieser Datei:
REM   KOBKOPF.TXT   Kopfdatei, einmal am Anfang
REM   KOBHAUPT.TXT  Hauptdatei, einmal je Gruppe
REM   KOBFUSS.TXT   Fussdatei, einmal am Ende
REM
REM KOBDIR, KOBLIST und ihre Konfigurationsdatei KOBDIR.CFG (oder KOB.CFG)
REM muessen gefunden werden; siehe Kapitel 9 in KOBDIR.DOK.
REM
REM Die Version von KOBDIR kommt ueber die Datei KOBDIR.VER in die Batchdatei.
KOBDIR /V >KOBDIR.VER
KOBLIST KOBKOPF.TXT KOBHAUPT.TXT KOBFUSS.TXT KOBALLE.BAT /VKOBDIR.VER %1
IF ERRORLEVEL 1 GOTO FEHLER
CALL KOBALLE.BAT
GOTO ENDE
:FEHLER
ECHO KOBLIST konnte KOBALLE.BAT nicht erstellen.
:ENDE
