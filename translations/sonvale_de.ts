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
    <name>AnalyzeCommand</name>
    <message numerus="yes">
        <source>%n measured</source>
        <translation>
            <numerusform>%n gemessen</numerusform>
            <numerusform>%n gemessen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n retried after a recorded failure</source>
        <translation>
            <numerusform>%n nach einem verzeichneten Fehler erneut versucht</numerusform>
            <numerusform>%n nach einem verzeichneten Fehler erneut versucht</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n already recorded</source>
        <translation>
            <numerusform>%n bereits verzeichnet</numerusform>
            <numerusform>%n bereits verzeichnet</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n passed over as no audio files</source>
        <translation>
            <numerusform>%n übergangen, da keine Audiodatei</numerusform>
            <numerusform>%n übergangen, da keine Audiodateien</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be measured</source>
        <translation>
            <numerusform>%n konnte nicht gemessen werden</numerusform>
            <numerusform>%n konnten nicht gemessen werden</numerusform>
        </translation>
    </message>
    <message>
        <source>could not write %1: %2</source>
        <translation>konnte %1 nicht schreiben: %2</translation>
    </message>
    <message>
        <source>could not write a plot of %1: every name for it is taken</source>
        <translation>konnte keine Grafik von %1 schreiben: jeder Name dafür ist vergeben</translation>
    </message>
    <message>
        <source>Usage: sonvale analyze [OPTION]... FILE...
Measures audio and video files: integrated loudness, loudness range, true peak, sample peak,
maximum momentary and short-term loudness, duration, sample rate, channels, and the gain
that brings each to the target with its true peak at or under the ceiling.

  --json                one JSON object per file and line
  --csv                 a header, then one row per file
  --jobs N              files measured at once (default: one per core)
  --recursive           measure the files in the folders named, and in theirs
  --files-from LIST     measure the files listed in LIST, one a line (- reads them from stdin);
                        what is no audio or video is passed over, as with --recursive
  --null                the list&apos;s paths are each ended by a NUL byte (find -print0)
  --output FILE         append each record to FILE as soon as its file is measured
  --resume              with --output: measure only the files FILE holds no measurement of
  --target LUFS         the loudness aimed at (default: the meter&apos;s target, else -23)
  --max-true-peak DBTP  add whether each file passes: within 1 LU of the target, its
                        true peak at or under DBTP; the gain keeps the peak under it
  --preset ID           judge against a preset, the target and ceiling it names (ID:
%1)
  --preset all          add how each file fares against every preset
  --album               the files given (or, with --recursive, each folder&apos;s) as an
                        album too: its loudness as one programme, and its gain
  --stream N            measure each file&apos;s audio stream N, counted from 0 (default: its main
                        one; the record&apos;s &quot;stream&quot; names the stream measured)
  --dual-mono           a mono file counts as played on two loudspeakers (3 LU louder than
                        its one channel alone, the default)
  --dialogue            dialogue loudness too, from open speech detection (not the licensed
                        vendor&apos;s algorithm): &quot;dialogue&quot; and &quot;dialoguePercent&quot;, the share
                        that is speech; no dialogue reading under 15 % speech
  --plot DIR            a PNG of each file&apos;s loudness over time in DIR
  --help, -h            this help
</source>
        <translation>Aufruf: sonvale analyze [OPTION]... FILE...
Misst Audio- und Videodateien: integrierte Lautheit, Lautheitsbereich, echter Spitzenpegel,
Sample-Spitzenpegel, höchste Momentan- und Kurzzeit-Lautheit, Dauer, Abtastrate, Kanäle und
die Verstärkung, die jede Datei auf den Zielwert bringt, ihr echter Spitzenpegel an oder unter
der Obergrenze.

  --json                ein JSON-Objekt je Datei und Zeile
  --csv                 eine Kopfzeile, dann eine Zeile je Datei
  --jobs N              gleichzeitig gemessene Dateien (Vorgabe: eine je Kern)
  --recursive           die Dateien in den genannten Ordnern messen, und in deren Ordnern
  --files-from LIST     die in LIST aufgeführten Dateien messen, eine je Zeile (- liest sie von
                        der Standardeingabe); was kein Audio oder Video ist, wird übergangen,
                        wie bei --recursive
  --null                die Pfade der Liste enden jeweils mit einem NUL-Byte (find -print0)
  --output FILE         jeden Eintrag an FILE anhängen, sobald seine Datei gemessen ist
  --resume              mit --output: nur die Dateien messen, von denen FILE keine Messung hat
  --target LUFS         die angestrebte Lautheit (Vorgabe: der Zielwert des Messgeräts, sonst -23)
  --max-true-peak DBTP  angeben, ob jede Datei besteht: höchstens 1 LU vom Zielwert entfernt,
                        ihr echter Spitzenpegel an oder unter DBTP; die Verstärkung hält den
                        Spitzenpegel darunter
  --preset ID           an einer Vorgabe messen, an deren Zielwert und Obergrenze (ID:
%1)
  --preset all          angeben, wie jede Datei bei jeder Vorgabe abschneidet
  --album               die angegebenen Dateien (oder, mit --recursive, die jedes Ordners)
                        auch als Album: seine Lautheit als ein Programm, und seine Verstärkung
  --stream N            den Audiostrom N jeder Datei messen, ab 0 gezählt (Vorgabe: ihr
                        Hauptstrom; &quot;stream&quot; im Eintrag nennt den gemessenen Strom)
  --dual-mono           eine Mono-Datei zählt wie auf zwei Lautsprechern wiedergegeben (3 LU
                        lauter als ihr einer Kanal allein, die Vorgabe)
  --dialogue            auch die Dialog-Lautheit, aus offener Spracherkennung (nicht dem
                        lizenzierten Verfahren des Herstellers): &quot;dialogue&quot; und
                        &quot;dialoguePercent&quot;, der Sprachanteil; keine Dialog-Lautheit unter
                        15 % Sprache
  --plot DIR            ein PNG der Lautheit jeder Datei über die Zeit in DIR
  --help, -h            diese Hilfe
</translation>
    </message>
    <message>
        <source>choose one of --json and --csv</source>
        <translation>entweder --json oder --csv wählen</translation>
    </message>
    <message>
        <source>--jobs needs a number from 1 to 256</source>
        <translation>--jobs braucht eine Zahl von 1 bis 256</translation>
    </message>
    <message>
        <source>%1 needs a folder</source>
        <translation>%1 braucht einen Ordner</translation>
    </message>
    <message>
        <source>%1 needs a file</source>
        <translation>%1 braucht eine Datei</translation>
    </message>
    <message>
        <source>--stream needs a number from 0 to 1000</source>
        <translation>--stream braucht eine Zahl von 0 bis 1000</translation>
    </message>
    <message>
        <source>--target needs a loudness from -70 to 0 LUFS</source>
        <translation>--target braucht eine Lautheit von -70 bis 0 LUFS</translation>
    </message>
    <message>
        <source>--max-true-peak needs a level from -70 to 6 dBTP</source>
        <translation>--max-true-peak braucht einen Pegel von -70 bis 6 dBTP</translation>
    </message>
    <message>
        <source>--preset needs all or a preset&apos;s id: %1</source>
        <translation>--preset braucht all oder die Kennung einer Vorgabe: %1</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>unbekannte Option: %1</translation>
    </message>
    <message>
        <source>no file to measure</source>
        <translation>keine Datei zu messen</translation>
    </message>
    <message>
        <source>--target and --preset %1 both name the target: choose one</source>
        <translation>--target und --preset %1 nennen beide den Zielwert: eines wählen</translation>
    </message>
    <message>
        <source>--null is for the list of --files-from</source>
        <translation>--null gilt für die Liste von --files-from</translation>
    </message>
    <message>
        <source>--resume goes with --output</source>
        <translation>--resume gehört zu --output</translation>
    </message>
    <message>
        <source>--resume needs records it can read back: add --json or --csv</source>
        <translation>--resume braucht Einträge, die es zurücklesen kann: --json oder --csv hinzufügen</translation>
    </message>
    <message>
        <source>cannot write to standard output: %1</source>
        <translation>kann nicht in die Standardausgabe schreiben: %1</translation>
    </message>
    <message>
        <source>no such folder for the plots: %1</source>
        <translation>kein solcher Ordner für die Grafiken: %1</translation>
    </message>
    <message numerus="yes">
        <source>all %n files as one programme</source>
        <translation>
            <numerusform>die eine Datei als ein Programm</numerusform>
            <numerusform>alle %n Dateien als ein Programm</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Could not remove %1: %2</source>
        <translation>%1 konnte nicht entfernt werden: %2</translation>
    </message>
    <message>
        <source>Could not make %1: %2</source>
        <translation>%1 konnte nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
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
    <name>CustomTargetDialog</name>
    <message>
        <source>from %1 to %2</source>
        <translation>von %1 bis %2</translation>
    </message>
    <message>
        <source>Custom Loudness Target</source>
        <translation>Eigener Lautheits-Zielwert</translation>
    </message>
    <message>
        <source>&amp;Loudness:</source>
        <translation>&amp;Lautheit:</translation>
    </message>
    <message>
        <source>True-peak &amp;ceiling:</source>
        <translation>&amp;Obergrenze des echten Spitzenpegels:</translation>
    </message>
    <message>
        <source>Type a number %1</source>
        <translation>Eine Zahl %1 eingeben</translation>
    </message>
    <message>
        <source>“%1” is not a number: type one %2</source>
        <translation>„%1“ ist keine Zahl: eine Zahl %2 eingeben</translation>
    </message>
    <message>
        <source>%1 is out of range: type a number %2</source>
        <translation>%1 liegt außerhalb des Bereichs: eine Zahl %2 eingeben</translation>
    </message>
</context>
<context>
    <name>DialogueText</name>
    <message>
        <source>%1  %2 % speech (under %3 %)</source>
        <translation>%1  %2 % Sprache (unter %3 %)</translation>
    </message>
    <message>
        <source>%1 LUFS  %2 % speech</source>
        <translation>%1 LUFS  %2 % Sprache</translation>
    </message>
    <message>
        <source>Dialogue %1</source>
        <translation>Dialog %1</translation>
    </message>
    <message>
        <source>Dialogue (open speech detection) %1</source>
        <translation>Dialog (offene Spracherkennung) %1</translation>
    </message>
    <message>
        <source>Dialogue loudness from open speech detection</source>
        <translation>Dialoglautheit aus offener Spracherkennung</translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>Audio and video files (%1)</source>
        <translation>Audio- und Videodateien (%1)</translation>
    </message>
    <message>
        <source>Save Report</source>
        <translation>Bericht speichern</translation>
    </message>
    <message>
        <source>Save Here</source>
        <translation>Hier speichern</translation>
    </message>
    <message>
        <source>Analyze File</source>
        <translation>Datei analysieren</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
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
    <name>MeasurementReport</name>
    <message>
        <source>%1 measured</source>
        <translation>%1 gemessen</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>BESTANDEN</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>DURCHGEFALLEN</translation>
    </message>
    <message>
        <source>No verdict: no integrated loudness</source>
        <translation>Kein Urteil: keine integrierte Lautheit</translation>
    </message>
    <message>
        <source>Judged against %1</source>
        <translation>Beurteilt nach %1</translation>
    </message>
    <message>
        <source>Could not write the report into %1: %2</source>
        <translation>Der Bericht konnte nicht in %1 geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Could not write the report into %1: every name for it is taken</source>
        <translation>Der Bericht konnte nicht in %1 geschrieben werden: jeder Name dafür ist vergeben</translation>
    </message>
</context>
<context>
    <name>MeterActions</name>
    <message>
        <source>&amp;About Sonvale</source>
        <translation>Übe&amp;r Sonvale</translation>
    </message>
    <message>
        <source>&amp;Hide Sonvale</source>
        <translation>Sonvale &amp;ausblenden</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>&amp;Quit Sonvale</source>
        <translation>Sonvale &amp;beenden</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Sh&amp;ow Meter Window</source>
        <translation>Messfens&amp;ter zeigen</translation>
    </message>
    <message>
        <source>Ctrl+1</source>
        <translation>Ctrl+1</translation>
    </message>
    <message>
        <source>Mi&amp;nimize</source>
        <translation>&amp;Minimieren</translation>
    </message>
    <message>
        <source>Ctrl+M</source>
        <translation>Ctrl+M</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>&amp;Reset Integrated / Peak</source>
        <translation>Integriert / Spitze &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation>Ctrl+R</translation>
    </message>
    <message>
        <source>&amp;Pause Measurement</source>
        <translation>Messung &amp;anhalten</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>&amp;Save Report…</source>
        <translation>Bericht &amp;speichern…</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Analyze &amp;File…</source>
        <translation>&amp;Datei analysieren…</translation>
    </message>
    <message>
        <source>Show Loudness Relati&amp;ve to Target</source>
        <translation>Lautheit &amp;relativ zum Zielwert zeigen</translation>
    </message>
    <message>
        <source>Loudness Scale EBU +1&amp;8</source>
        <translation>Lautheitsskala EBU +1&amp;8</translation>
    </message>
    <message>
        <source>Show &amp;History</source>
        <translation>&amp;Verlauf zeigen</translation>
    </message>
    <message>
        <source>Ctrl+G</source>
        <translation>Ctrl+G</translation>
    </message>
    <message>
        <source>Always on &amp;Top</source>
        <translation>Immer im Vordergr&amp;und</translation>
    </message>
    <message>
        <source>Meter Str&amp;ip over All Apps</source>
        <translation>Messleiste über allen &amp;Programmen</translation>
    </message>
    <message>
        <source>Start at Lo&amp;gin</source>
        <translation>Beim Anmelden starte&amp;n</translation>
    </message>
    <message>
        <source>Mono Inputs as &amp;Dual Mono (+3 LU)</source>
        <translation>Mono-Eingänge als &amp;Doppel-Mono (+3 LU)</translation>
    </message>
    <message>
        <source>&amp;Continue First Meter</source>
        <translation>Erste Messung &amp;fortsetzen</translation>
    </message>
    <message>
        <source>&amp;Pause First Meter</source>
        <translation>Erste Messung &amp;anhalten</translation>
    </message>
    <message>
        <source>&amp;Continue Measurement</source>
        <translation>Messung &amp;fortsetzen</translation>
    </message>
    <message>
        <source>Dialog&amp;ue Loudness</source>
        <translation>Dialo&amp;glautheit</translation>
    </message>
</context>
<context>
    <name>MeterApp</name>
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
    <name>MeterMenu</name>
    <message>
        <source>&amp;Sonvale</source>
        <translation>&amp;Sonvale</translation>
    </message>
    <message>
        <source>&amp;Meter</source>
        <translation>&amp;Messung</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>Alar&amp;ms</source>
        <translation>Alar&amp;me</translation>
    </message>
    <message>
        <source>True Peak over the Ceiling</source>
        <translation>Echter Spitzenpegel über der Obergrenze</translation>
    </message>
    <message>
        <source>Loudness above Target</source>
        <translation>Lautheit über dem Zielwert</translation>
    </message>
    <message>
        <source>Loudness below Target</source>
        <translation>Lautheit unter dem Zielwert</translation>
    </message>
    <message>
        <source>Source Lost</source>
        <translation>Quelle verloren</translation>
    </message>
    <message>
        <source>Above or below Target by</source>
        <translation>Über oder unter dem Zielwert um</translation>
    </message>
    <message>
        <source>%1 LU</source>
        <translation>%1 LU</translation>
    </message>
    <message>
        <source>For More Than</source>
        <translation>Länger als</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 Sekunden</translation>
    </message>
    <message>
        <source>System Audio — all apps (recommended)</source>
        <translation>Systemaudio — alle Programme (empfohlen)</translation>
    </message>
    <message>
        <source>System Audio — not offered by this sound server</source>
        <translation>Systemaudio — von diesem Soundserver nicht angeboten</translation>
    </message>
    <message>
        <source>Input devices (microphones, interfaces, monitors)</source>
        <translation>Eingabegeräte (Mikrofone, Interfaces, Monitore)</translation>
    </message>
    <message>
        <source>Applications (playing now)</source>
        <translation>Programme (spielen gerade)</translation>
    </message>
    <message>
        <source>None playing now</source>
        <translation>Gerade spielt keines</translation>
    </message>
    <message>
        <source>&amp;Loudness Target</source>
        <translation>Ziel&amp;wert</translation>
    </message>
    <message>
        <source>Custom  (%1)…</source>
        <translation>Eigener  (%1)…</translation>
    </message>
    <message>
        <source>Custom…</source>
        <translation>Eigener…</translation>
    </message>
    <message>
        <source>&amp;Audio Source</source>
        <translation>Audio&amp;quelle</translation>
    </message>
    <message>
        <source>A&amp;dd Meter</source>
        <translation>Messung &amp;hinzufügen</translation>
    </message>
    <message>
        <source>R&amp;emove Meter</source>
        <translation>Messung &amp;entfernen</translation>
    </message>
    <message>
        <source>&amp;Waveform Length</source>
        <translation>Wellenform-&amp;Länge</translation>
    </message>
</context>
<context>
    <name>MeterOwnMenu</name>
    <message>
        <source>Show in &amp;Waveform</source>
        <translation>&amp;In der Wellenform zeigen</translation>
    </message>
    <message>
        <source>&amp;Continue Measurement</source>
        <translation>Messung &amp;fortsetzen</translation>
    </message>
    <message>
        <source>&amp;Pause Measurement</source>
        <translation>Messung &amp;anhalten</translation>
    </message>
    <message>
        <source>&amp;Reset Integrated / Peak</source>
        <translation>Integriert / Spitze &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Save Report…</source>
        <translation>Bericht &amp;speichern…</translation>
    </message>
    <message>
        <source>Re&amp;move Meter</source>
        <translation>Messung &amp;entfernen</translation>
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
    <name>RemoteControl</name>
    <message>
        <source>reset takes the number of a meter, from 1 to %1</source>
        <translation>reset erwartet die Nummer einer Messung, von 1 bis %1</translation>
    </message>
    <message>
        <source>save-report needs the absolute path of a folder</source>
        <translation>save-report braucht den absoluten Pfad eines Ordners</translation>
    </message>
    <message>
        <source>save-report takes the number of a meter, from 1 to %1</source>
        <translation>save-report erwartet die Nummer einer Messung, von 1 bis %1</translation>
    </message>
    <message>
        <source>add-meter needs a source: system, device:NAME or app:NAME</source>
        <translation>add-meter braucht eine Quelle: system, device:NAME oder app:NAME</translation>
    </message>
    <message>
        <source>remove-meter takes the number of a meter, from 2 to %1</source>
        <translation>remove-meter erwartet die Nummer einer Messung, von 2 bis %1</translation>
    </message>
    <message>
        <source>there is no meter to remove: the first one stays</source>
        <translation>es gibt keine Messung zu entfernen: die erste bleibt</translation>
    </message>
    <message>
        <source>unknown request</source>
        <translation>unbekannte Anfrage</translation>
    </message>
</context>
<context>
    <name>ReportPage</name>
    <message>
        <source>worst %1 %2</source>
        <translation>ungünstigster Wert %1 %2</translation>
    </message>
    <message>
        <source>%1 %2 without audio</source>
        <translation>%1 %2 ohne Audio</translation>
    </message>
    <message>
        <source>Loudness report</source>
        <translation>Lautheitsbericht</translation>
    </message>
    <message>
        <source>Unnamed source</source>
        <translation>Unbenannte Quelle</translation>
    </message>
    <message>
        <source>Measured from %1, report taken %2</source>
        <translation>Gemessen ab %1, Bericht erstellt %2</translation>
    </message>
    <message>
        <source>%1 in %2</source>
        <translation>%1 in %2</translation>
    </message>
    <message>
        <source>, paused when the report was taken</source>
        <translation>, pausiert bei Erstellung des Berichts</translation>
    </message>
    <message>
        <source>No verdict: no integrated loudness was measured</source>
        <translation>Kein Urteil: es wurde keine integrierte Lautheit gemessen</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>BESTANDEN</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>DURCHGEFALLEN</translation>
    </message>
    <message>
        <source>Judged against %1</source>
        <translation>Beurteilt nach %1</translation>
    </message>
    <message>
        <source>Readings</source>
        <translation>Messwerte</translation>
    </message>
    <message>
        <source>Integrated loudness</source>
        <translation>Integrierte Lautheit</translation>
    </message>
    <message>
        <source>Loudness range</source>
        <translation>Lautheitsbereich</translation>
    </message>
    <message>
        <source>True peak</source>
        <translation>Echter Spitzenpegel</translation>
    </message>
    <message>
        <source>Maximum momentary loudness</source>
        <translation>Höchste Momentan-Lautheit</translation>
    </message>
    <message>
        <source>Maximum short-term loudness</source>
        <translation>Höchste Kurzzeit-Lautheit</translation>
    </message>
    <message>
        <source>Sample rate</source>
        <translation>Abtastrate</translation>
    </message>
    <message>
        <source>Mono input</source>
        <translation>Mono-Eingang</translation>
    </message>
    <message>
        <source>counted as played on two loudspeakers</source>
        <translation>gezählt wie auf zwei Lautsprechern wiedergegeben</translation>
    </message>
    <message>
        <source>Alarms raised</source>
        <translation>Ausgelöste Alarme</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>still raised</source>
        <translation>noch ausgelöst</translation>
    </message>
    <message>
        <source>Loudness over time</source>
        <translation>Lautheit über die Zeit</translation>
    </message>
    <message>
        <source>Loudness report %1</source>
        <translation>Lautheitsbericht %1</translation>
    </message>
    <message>
        <source>Measured with Sonvale %1 to ITU-R BS.1770 and EBU R 128. Times are local, with their offset from UTC.</source>
        <translation>Gemessen mit Sonvale %1 nach ITU-R BS.1770 und EBU R 128. Die Zeiten sind Ortszeiten, mit ihrem Abstand zu UTC.</translation>
    </message>
    <message>
        <source>Dialogue loudness</source>
        <translation>Dialoglautheit</translation>
    </message>
    <message>
        <source>from open speech detection</source>
        <translation>aus offener Spracherkennung</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>Sonvale could not save its settings to %1: %2. Your choices apply until Sonvale quits.</source>
        <translation>Sonvale konnte seine Einstellungen nicht in %1 speichern: %2. Ihre Auswahl gilt, bis Sonvale beendet wird.</translation>
    </message>
</context>
<context>
    <name>SourceController</name>
    <message>
        <source>System audio (all apps)</source>
        <translation>Systemaudio (alle Anwendungen)</translation>
    </message>
    <message>
        <source>No audio source</source>
        <translation>Keine Audioquelle</translation>
    </message>
    <message>
        <source>No sound server — retrying</source>
        <translation>Kein Soundserver – neuer Versuch läuft</translation>
    </message>
    <message>
        <source>Waiting for %1</source>
        <translation>Warte auf %1</translation>
    </message>
    <message>
        <source>This sound server offers no capture of everything the computer plays.

Choose the monitor of your output (&quot;Monitor of …&quot;) or another input device in Audio Source.</source>
        <translation>Dieser Soundserver bietet keine Aufnahme von allem, was der Computer wiedergibt.

Wählen Sie unter Audioquelle den Monitor Ihrer Ausgabe („Monitor of …“) oder ein anderes Eingabegerät.</translation>
    </message>
    <message>
        <source>Audio device not found. Pick another one in Audio Source.</source>
        <translation>Audiogerät nicht gefunden. Wählen Sie unter Audioquelle ein anderes.</translation>
    </message>
    <message>
        <source>Could not meter %1: %2

Check that the sound server runs (&quot;pactl info&quot; answers in a terminal), or choose another source in Audio Source.</source>
        <translation>%1 konnte nicht gemessen werden: %2

Prüfen Sie, ob der Soundserver läuft („pactl info“ antwortet in einem Terminal), oder wählen Sie unter Audioquelle eine andere Quelle.</translation>
    </message>
    <message>
        <source>Could not open %1: %2

Check that the device is still connected and that the sound server runs (&quot;pactl info&quot; answers in a terminal), or choose another source in Audio Source.</source>
        <translation>%1 konnte nicht geöffnet werden: %2

Prüfen Sie, ob das Gerät noch angeschlossen ist und der Soundserver läuft („pactl info“ antwortet in einem Terminal), oder wählen Sie unter Audioquelle eine andere Quelle.</translation>
    </message>
    <message>
        <source>Could not capture system audio: %1

Check that a PulseAudio or PipeWire sound server is running (&quot;pactl info&quot; answers in a terminal) and that it has an output device, or choose an input device in Audio Source.</source>
        <translation>Das Systemaudio konnte nicht aufgenommen werden: %1

Prüfen Sie, ob ein PulseAudio- oder PipeWire-Soundserver läuft („pactl info“ antwortet in einem Terminal) und ein Ausgabegerät hat, oder wählen Sie unter Audioquelle ein Eingabegerät.</translation>
    </message>
    <message>
        <source> — new measurement at %1 kHz</source>
        <translation> — neue Messung bei %1 kHz</translation>
    </message>
    <message>
        <source>No sound server</source>
        <translation>Kein Soundserver</translation>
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
        <translation>Leiste ausblenden (Messung ▸ Messleiste über allen Programmen blendet sie wieder ein)</translation>
    </message>
    <message>
        <source>Sonvale strip</source>
        <translation>Sonvale-Leiste</translation>
    </message>
</context>
<context>
    <name>TagCommand</name>
    <message>
        <source>Usage: sonvale tag [OPTION]... FILE...
Measures audio files (a folder: the files in it and in its folders; what is no audio is
passed over) and writes their loudness into their tags: ReplayGain 2.0 (the gain to
-18 LUFS, the true peak as a linear amplitude) in FLAC, Ogg Vorbis, MP3, M4A and WavPack
files, R128_TRACK_GAIN (to -23 LUFS, in 1/256 dB) in Opus files. Tags of the same names are
replaced, others kept; the audio is not touched. Each file is tagged in a copy beside it
that takes its place when complete.

  --album               the files given (or found) are one album: each gets the album&apos;s gain
                        (and peak) too
  --dry-run             print the tags each file would get; write nothing
  --keep-time           keep each file&apos;s modification time
  --jobs N              files measured at once (default: one per core)
  --help, -h            this help
</source>
        <translation>Aufruf: sonvale tag [OPTION]... FILE...
Misst Audiodateien (ein Ordner: die Dateien darin und in seinen Ordnern; was kein Audio ist,
wird übergangen) und schreibt ihre Lautheit in ihre Tags: ReplayGain 2.0 (die Verstärkung auf
-18 LUFS, der echte Spitzenpegel als lineare Amplitude) in FLAC-, Ogg-Vorbis-, MP3-, M4A- und
WavPack-Dateien, R128_TRACK_GAIN (auf -23 LUFS, in 1/256 dB) in Opus-Dateien. Tags gleichen
Namens werden ersetzt, andere behalten; das Audio bleibt unberührt. Jede Datei wird in einer
Kopie neben ihr getaggt, die ihren Platz einnimmt, sobald sie vollständig ist.

  --album               die angegebenen (oder gefundenen) Dateien sind ein Album: jede erhält
                        auch die Verstärkung (und den Spitzenpegel) des Albums
  --dry-run             die Tags ausgeben, die jede Datei erhielte; nichts schreiben
  --keep-time           die Änderungszeit jeder Datei behalten
  --jobs N              gleichzeitig gemessene Dateien (Vorgabe: eine je Kern)
  --help, -h            diese Hilfe
</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>unbekannte Option: %1</translation>
    </message>
    <message>
        <source>no file to tag</source>
        <translation>keine Datei zu taggen</translation>
    </message>
    <message>
        <source>its album could not be measured: %1</source>
        <translation>ihr Album konnte nicht gemessen werden: %1</translation>
    </message>
    <message>
        <source>%1: not tagged: %2</source>
        <translation>%1: nicht getaggt: %2</translation>
    </message>
    <message>
        <source>it could not be measured: %1</source>
        <translation>sie konnte nicht gemessen werden: %1</translation>
    </message>
    <message>
        <source>its format takes no loudness tags here (FLAC, Ogg Vorbis, Opus, MP3, M4A and WavPack do)</source>
        <translation>ihr Format nimmt hier keine Lautheits-Tags auf (FLAC, Ogg Vorbis, Opus, MP3, M4A und WavPack tun es)</translation>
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
