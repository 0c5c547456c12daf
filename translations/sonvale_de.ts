<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Alarms</name>
    <message>
        <source>True peak over the ceiling</source>
        <translation>Echter Spitzenpegel über der Obergrenze</translation>
    </message>
    <message>
        <source>Too loud</source>
        <translation>Zu laut</translation>
    </message>
    <message>
        <source>Too quiet</source>
        <translation>Zu leise</translation>
    </message>
    <message>
        <source>Nothing measured</source>
        <translation>Nichts gemessen</translation>
    </message>
    <message>
        <source>True peak %1 dBTP over the %2 dBTP ceiling at %3</source>
        <translation>Echter Spitzenpegel %1 dBTP über der Obergrenze von %2 dBTP um %3</translation>
    </message>
    <message>
        <source>Short-term loudness %1 LUFS, more than %2 LU above the %3 LUFS target since %4</source>
        <translation>Kurzzeit-Lautheit %1 LUFS, seit %4 mehr als %2 LU über dem Zielwert von %3 LUFS</translation>
    </message>
    <message>
        <source>Short-term loudness %1 LUFS, more than %2 LU below the %3 LUFS target since %4</source>
        <translation>Kurzzeit-Lautheit %1 LUFS, seit %4 mehr als %2 LU unter dem Zielwert von %3 LUFS</translation>
    </message>
    <message>
        <source>Nothing is measured since %1</source>
        <translation>Seit %1 wird nichts gemessen</translation>
    </message>
    <message>
        <source>%1: no sound server since %2</source>
        <translation>%1: seit %2 kein Soundserver</translation>
    </message>
    <message>
        <source>%1: no audio since %2</source>
        <translation>%1: seit %2 kein Audiosignal</translation>
    </message>
    <message>
        <source>%1 stopped playing at %2</source>
        <translation>%1 hat um %2 die Wiedergabe beendet</translation>
    </message>
    <message>
        <source>%1: could not be started at %2</source>
        <translation>%1: konnte um %2 nicht gestartet werden</translation>
    </message>
    <message>
        <source>Nothing is measured from %1 since %2</source>
        <translation>Von %1 wird seit %2 nichts gemessen</translation>
    </message>
</context>
<context>
    <name>AlertPresenter</name>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>The report could not be saved.

%1</source>
        <translation>Der Bericht konnte nicht gespeichert werden.

%1</translation>
    </message>
    <message>
        <source>Report saved</source>
        <translation>Bericht gespeichert</translation>
    </message>
    <message>
        <source>In %1:
%2</source>
        <translation>In %1:
%2</translation>
    </message>
    <message>
        <source>About Sonvale</source>
        <translation>Über Sonvale</translation>
    </message>
    <message>
        <source>Sonvale %1
A loudness meter (ITU-R BS.1770 / EBU R128)
by Quenfold</source>
        <translation>Sonvale %1
Ein Lautheitsmesser (ITU-R BS.1770 / EBU R128)
von Quenfold</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>asked the meter to start a new measurement, but it does not answer (it is stopped or busy); it may still do so when it goes on</source>
        <translation>das Messgerät wurde gebeten, eine neue Messung zu beginnen, antwortet aber nicht (es ist angehalten oder beschäftigt); es kann das noch tun, sobald es weiterläuft</translation>
    </message>
    <message>
        <source>asked the meter to save the report into %1, but it does not answer (it is stopped or busy); it may still write it when it goes on</source>
        <translation>das Messgerät wurde gebeten, den Bericht in %1 zu speichern, antwortet aber nicht (es ist angehalten oder beschäftigt); es kann ihn noch schreiben, sobald es weiterläuft</translation>
    </message>
    <message>
        <source>asked the meter to change its meters, but it does not answer (it is stopped or busy); it may still do so when it goes on</source>
        <translation>das Messgerät wurde gebeten, seine Messungen zu ändern, antwortet aber nicht (es ist angehalten oder beschäftigt); es kann das noch tun, sobald es weiterläuft</translation>
    </message>
    <message>
        <source>asked the meter for its readings, but it does not answer (it is stopped or busy)</source>
        <translation>das Messgerät wurde nach seinen Messwerten gefragt, antwortet aber nicht (es ist angehalten oder beschäftigt)</translation>
    </message>
    <message>
        <source>Usage: sonvale [OPTION]
Without an option, starts the loudness meter (or shows the one running).

Asking the running meter:
  --status                 the readings as one line
  --status --json          the readings as one JSON object
  --status --watch         the line again every second, until interrupted
  --reset [N]              start a new measurement (of meter N; without it, of all)
  --save-report DIR [N]    write the measurement&apos;s report (CSV, JSON, PNG, PDF) of meter N
                           (without it, the first) into DIR
  --add-meter SOURCE       measure SOURCE alongside: system, device:NAME or app:NAME
  --remove-meter N         stop meter N (2 and on: the first stays)

Measuring files (sonvale analyze --help, sonvale tag --help for more):
  analyze FILE...          integrated loudness, range, true peak and more of each file
  tag FILE...              write ReplayGain (R128 in Opus) tags into each file

  --hidden                 start the meter with its window hidden (the strip and tray up)
  --help                   this text
  --version                the version
</source>
        <translation>Aufruf: sonvale [OPTION]
Ohne Option startet das Lautheitsmessgerät (oder zeigt das laufende).

Fragen an das laufende Messgerät:
  --status                 die Messwerte als eine Zeile
  --status --json          die Messwerte als ein JSON-Objekt
  --status --watch         die Zeile jede Sekunde neu, bis zum Abbruch
  --reset [N]              eine neue Messung beginnen (von Messung N; ohne N von allen)
  --save-report DIR [N]    den Bericht der Messung N (CSV, JSON, PNG, PDF) in den Ordner DIR
                           schreiben (ohne N den der ersten)
  --add-meter SOURCE       SOURCE zusätzlich messen: system, device:NAME oder app:NAME
  --remove-meter N         Messung N beenden (ab 2: die erste bleibt)

Dateien messen (mehr unter sonvale analyze --help und sonvale tag --help):
  analyze FILE...          integrierte Lautheit, Lautheitsbereich, echter Spitzenpegel und mehr jeder Datei
  tag FILE...              ReplayGain-Tags (in Opus R128) in jede Datei schreiben

  --hidden                 das Messgerät mit verborgenem Fenster starten (Leiste und Symbol sichtbar)
  --help                   dieser Text
  --version                die Version
</translation>
    </message>
    <message>
        <source>--reset takes the number of a meter: %1</source>
        <translation>--reset erwartet die Nummer einer Messung: %1</translation>
    </message>
    <message>
        <source>--save-report needs one folder</source>
        <translation>--save-report braucht genau einen Ordner</translation>
    </message>
    <message>
        <source>--save-report takes the number of a meter after the folder: %1</source>
        <translation>--save-report erwartet nach dem Ordner die Nummer einer Messung: %1</translation>
    </message>
    <message>
        <source>--add-meter needs one source: system, device:NAME or app:NAME</source>
        <translation>--add-meter braucht genau eine Quelle: system, device:NAME oder app:NAME</translation>
    </message>
    <message>
        <source>--remove-meter needs the number of a meter</source>
        <translation>--remove-meter braucht die Nummer einer Messung</translation>
    </message>
    <message>
        <source>unknown option for --status: %1</source>
        <translation>unbekannte Option für --status: %1</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>unbekannte Option: %1</translation>
    </message>
    <message>
        <source>cannot write to standard output: %1</source>
        <translation>kann nicht in die Standardausgabe schreiben: %1</translation>
    </message>
    <message>
        <source>no meter is running</source>
        <translation>es läuft kein Messgerät</translation>
    </message>
    <message>
        <source>the meter gave no answer</source>
        <translation>das Messgerät gab keine Antwort</translation>
    </message>
</context>
<context>
    <name>LoudnessHistoryView</name>
    <message>
        <source>target</source>
        <comment>the target loudness&apos;s line</comment>
        <translation>Zielwert</translation>
    </message>
    <message>
        <source>h:m:s</source>
        <translation>h:m:s</translation>
    </message>
    <message>
        <source>m:s</source>
        <translation>m:s</translation>
    </message>
    <message>
        <source>I %1</source>
        <comment>the integrated loudness</comment>
        <translation>I %1</translation>
    </message>
</context>
<context>
    <name>LoudnessScaleView</name>
    <message>
        <source>M</source>
        <comment>momentary</comment>
        <translation>M</translation>
    </message>
    <message>
        <source>S</source>
        <comment>short-term</comment>
        <translation>S</translation>
    </message>
</context>
<context>
    <name>MeterPanelView</name>
    <message>
        <source>Reset the Measurement?</source>
        <translation>Messung zurücksetzen?</translation>
    </message>
    <message>
        <source>Start a new measurement? The %1 measured so far will be lost.</source>
        <translation>Eine neue Messung beginnen? Die bisher gemessenen %1 gehen verloren.</translation>
    </message>
    <message>
        <source>INTEGRATED</source>
        <translation>INTEGRIERT</translation>
    </message>
    <message>
        <source>PAUSED</source>
        <comment>the badge beside the integrated loudness</comment>
        <translation>PAUSIERT</translation>
    </message>
    <message>
        <source>target %1</source>
        <translation>Zielwert %1</translation>
    </message>
    <message>
        <source>PLR</source>
        <comment>peak to loudness ratio</comment>
        <translation>PLR</translation>
    </message>
    <message>
        <source>SHORT-TERM</source>
        <translation>KURZZEIT</translation>
    </message>
    <message>
        <source>MOMENTARY</source>
        <translation>MOMENTAN</translation>
    </message>
    <message>
        <source>RANGE</source>
        <comment>loudness range</comment>
        <translation>BEREICH</translation>
    </message>
    <message>
        <source>MAX</source>
        <comment>the highest loudness since the reset</comment>
        <translation>MAX</translation>
    </message>
    <message>
        <source>M</source>
        <comment>momentary</comment>
        <translation>M</translation>
    </message>
    <message>
        <source>S</source>
        <comment>short-term</comment>
        <translation>S</translation>
    </message>
    <message>
        <source>not yet stable</source>
        <comment>the loudness range, until enough is measured; as short as the English</comment>
        <translation>vorläufig</translation>
    </message>
    <message>
        <source>TRUE PEAK</source>
        <comment>a row&apos;s caption: room for about 12 capitals before the value; dBTP beside it</comment>
        <translation>SPITZENPEGEL</translation>
    </message>
</context>
<context>
    <name>StripReadout</name>
    <message>
        <source>I</source>
        <comment>integrated</comment>
        <translation>I</translation>
    </message>
    <message>
        <source>PAUSED</source>
        <comment>the badge beside the integrated loudness</comment>
        <translation>PAUSIERT</translation>
    </message>
    <message>
        <source>S</source>
        <comment>short-term</comment>
        <translation>S</translation>
    </message>
    <message>
        <source>M</source>
        <comment>momentary</comment>
        <translation>M</translation>
    </message>
    <message>
        <source>TP</source>
        <comment>true peak</comment>
        <translation>TP</translation>
    </message>
    <message>
        <source>MAX M</source>
        <comment>the highest momentary loudness</comment>
        <translation>MAX M</translation>
    </message>
    <message>
        <source>TARGET</source>
        <translation>ZIEL</translation>
    </message>
</context>
<context>
    <name>StripWindow</name>
    <message>
        <source>Reset Integrated / Peak (Ctrl+R)</source>
        <translation>Integrierte Lautheit / Spitzenpegel zurücksetzen (Strg+R)</translation>
    </message>
    <message>
        <source>Hide the strip (Meter ▸ Meter Strip over All Apps shows it again)</source>
        <translation>Leiste ausblenden (Meter ▸ Meter Strip over All Apps blendet sie wieder ein)</translation>
    </message>
    <message>
        <source>Sonvale strip</source>
        <translation>Sonvale-Leiste</translation>
    </message>
</context>
<context>
    <name>TrayBadge</name>
    <message>
        <source>Sonvale: %1</source>
        <translation>Sonvale: %1</translation>
    </message>
    <message>
        <source> (target %1 LUFS)</source>
        <translation> (Zielwert %1 LUFS)</translation>
    </message>
    <message>
        <source>Max M: %1</source>
        <translation>Max. M: %1</translation>
    </message>
    <message>
        <source>Application: %1</source>
        <translation>Anwendung: %1</translation>
    </message>
    <message>
        <source>Measurement paused</source>
        <translation>Messung pausiert</translation>
    </message>
</context>
</TS>
