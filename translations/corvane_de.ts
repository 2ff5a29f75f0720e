<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Frm_About</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>Frm_Messages</name>
    <message>
        <source>Music and announcements, without a break</source>
        <translation>Musik und Durchsagen, ohne Pause</translation>
    </message>
    <message>
        <source>Music Playlist</source>
        <translation>Musikliste</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Durchsagen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Message interval in seconds (0 for no messages)</source>
        <translation>Abstand der Durchsagen in Sekunden (0 für keine)</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Music Volume</source>
        <translation>Musiklautstärke</translation>
    </message>
    <message>
        <source>Message Volume</source>
        <translation>Durchsagelautstärke</translation>
    </message>
    <message>
        <source>Normal Playback</source>
        <translation>Normale Wiedergabe</translation>
    </message>
    <message>
        <source>During Message</source>
        <translation>Während Durchsage</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Tagesabschnitt: %1</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&amp;Play Log</source>
        <translation>&amp;Wiedergabeprotokoll</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Anzeigen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Open &amp;Music Folder</source>
        <translation>&amp;Musikordner öffnen</translation>
    </message>
    <message>
        <source>Open M&amp;essages Folder</source>
        <translation>&amp;Durchsagenordner öffnen</translation>
    </message>
    <message>
        <source>Even &amp;Loudness</source>
        <translation>&amp;Gleiche Lautheit</translation>
    </message>
    <message>
        <source>Keep &amp;Play Log</source>
        <translation>&amp;Wiedergabeprotokoll führen</translation>
    </message>
    <message>
        <source>&amp;Output</source>
        <translation>&amp;Ausgabe</translation>
    </message>
    <message>
        <source>&amp;Trim Silence</source>
        <translation>S&amp;tille kürzen</translation>
    </message>
    <message>
        <source>Shu&amp;ffle</source>
        <translation>&amp;Zufällig</translation>
    </message>
    <message>
        <source>Sc&amp;hedule...</source>
        <translation>Zeit&amp;plan...</translation>
    </message>
    <message>
        <source>&amp;Remote Control...</source>
        <translation>&amp;Fernbedienung...</translation>
    </message>
    <message>
        <source>Start at Lo&amp;gin</source>
        <translation>Bei A&amp;nmeldung starten</translation>
    </message>
    <message>
        <source>&amp;Crossfade</source>
        <translation>Überb&amp;lenden</translation>
    </message>
    <message>
        <source>&amp;Off</source>
        <translation>&amp;Aus</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Sprache</translation>
    </message>
    <message>
        <source>From the next start</source>
        <translation>Ab dem nächsten Start</translation>
    </message>
    <message>
        <source>The System&apos;s</source>
        <translation>Systemsprache</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Wiedergabe</translation>
    </message>
    <message>
        <source>&amp;Next Track</source>
        <translation>&amp;Nächster Titel</translation>
    </message>
    <message>
        <source>Play &amp;Message Now</source>
        <translation>&amp;Durchsage jetzt abspielen</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Systemstandard</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (nicht angeschlossen)</translation>
    </message>
    <message>
        <source>&amp;Next in Turn</source>
        <translation>&amp;Nächste der Reihe nach</translation>
    </message>
    <message>
        <source>The remote cannot be turned on: %1</source>
        <translation>Die Fernbedienung lässt sich nicht einschalten: %1</translation>
    </message>
</context>
<context>
    <name>Frm_Remote</name>
    <message>
        <source>Remote Control</source>
        <translation>Fernbedienung</translation>
    </message>
    <message>
        <source>&amp;Allow control from a web browser</source>
        <translation>Steuerung über einen &amp;Webbrowser erlauben</translation>
    </message>
    <message>
        <source>This &amp;computer only</source>
        <translation>Nur &amp;dieser Computer</translation>
    </message>
    <message>
        <source>The &amp;local network</source>
        <translation>Das &amp;lokale Netzwerk</translation>
    </message>
    <message>
        <source>&amp;New Key</source>
        <translation>&amp;Neuer Schlüssel</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>Von:</translation>
    </message>
    <message>
        <source>&amp;Key:</source>
        <translation>&amp;Schlüssel:</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>none: not part of a chain</source>
        <translation>keiner: nicht Teil einer Filialkette</translation>
    </message>
    <message>
        <source>Encr&amp;ypted (TLS)</source>
        <translation>&amp;Verschlüsselt (TLS)</translation>
    </message>
    <message>
        <source>the system&apos;s</source>
        <translation>die des Systems</translation>
    </message>
    <message>
        <source>A chain of shops: the MQTT broker</source>
        <translation>Filialkette: der MQTT-Broker</translation>
    </message>
    <message>
        <source>&amp;Broker:</source>
        <translation>&amp;Broker:</translation>
    </message>
    <message>
        <source>P&amp;ort:</source>
        <translation>P&amp;ort:</translation>
    </message>
    <message>
        <source>&amp;User:</source>
        <translation>Ben&amp;utzer:</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>Passwo&amp;rt:</translation>
    </message>
    <message>
        <source>&amp;Certificate authority:</source>
        <translation>&amp;Zertifizierungsstelle:</translation>
    </message>
    <message>
        <source>&amp;Topic:</source>
        <translation>&amp;Topic:</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
    </message>
</context>
<context>
    <name>Frm_Schedule</name>
    <message>
        <source>Schedule</source>
        <translation>Zeitplan</translation>
    </message>
    <message>
        <source>open all day</source>
        <translation>den ganzen Tag geöffnet</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Geschlossen</translation>
    </message>
    <message>
        <source>Hours as 08:00-12:30,14:00-19:00, or closed. A range may pass midnight.</source>
        <translation>Zeiten wie 08:00-12:30,14:00-19:00 oder closed. Ein Bereich darf über Mitternacht gehen.</translation>
    </message>
    <message>
        <source>Timed messages, one a line:</source>
        <translation>Zeitgesteuerte Durchsagen, eine pro Zeile:</translation>
    </message>
    <message>
        <source>Dayparts, one a line:</source>
        <translation>Tagesabschnitte, einer pro Zeile:</translation>
    </message>
    <message>
        <source>Days or dates, then a time range; the value is a folder in Music.</source>
        <translation>Tage oder Daten, dann ein Zeitbereich; der Wert ist ein Ordner in Music.</translation>
    </message>
    <message>
        <source>Levels, one a line:</source>
        <translation>Lautstärken, eine pro Zeile:</translation>
    </message>
    <message>
        <source>Days and a time; the value a level from 0 to 100.</source>
        <translation>Tage und eine Uhrzeit; der Wert ist eine Lautstärke von 0 bis 100.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Closed: %1</source>
        <translation>Geschlossen: %1</translation>
    </message>
    <message>
        <source>Timed messages</source>
        <translation>Zeitgesteuerte Durchsagen</translation>
    </message>
    <message>
        <source>Dayparts</source>
        <translation>Tagesabschnitte</translation>
    </message>
    <message>
        <source>Levels</source>
        <translation>Lautstärken</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, Zeile %2: %3</translation>
    </message>
</context>
<context>
    <name>Mod_Diskinfo</name>
    <message>
        <source>%1 creating path %2</source>
        <translation>%1 beim Anlegen von %2</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>Mod_Help</name>
    <message>
        <source>Corvane Help</source>
        <translation>Corvane-Hilfe</translation>
    </message>
    <message>
        <source>The help has no window to belong to.</source>
        <translation>Die Hilfe hat kein Fenster, zu dem sie gehört.</translation>
    </message>
    <message>
        <source>&lt;h2&gt;The help file cannot be found&lt;/h2&gt;&lt;p&gt;It should be at &lt;code&gt;%1&lt;/code&gt;.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Die Hilfedatei ist nicht zu finden&lt;/h2&gt;&lt;p&gt;Sie sollte unter &lt;code&gt;%1&lt;/code&gt; liegen.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>Problems</name>
    <message>
        <source>the broker refuses the login: %1</source>
        <translation>der Broker lehnt die Anmeldung ab: %1</translation>
    </message>
    <message>
        <source>no connection to the broker: %1</source>
        <translation>keine Verbindung zum Broker: %1</translation>
    </message>
    <message>
        <source>the music folder is empty</source>
        <translation>der Musikordner ist leer</translation>
    </message>
    <message>
        <source>no music plays: no sound output, or no file that can be played</source>
        <translation>keine Musik: keine Tonausgabe oder keine Datei, die sich abspielen lässt</translation>
    </message>
    <message>
        <source>silence on the output for %1 s</source>
        <translation>Stille am Ausgang seit %1 s</translation>
    </message>
    <message>
        <source>a time is missing</source>
        <translation>eine Uhrzeit fehlt</translation>
    </message>
    <message>
        <source>%1 is not a time</source>
        <translation>%1 ist keine Uhrzeit</translation>
    </message>
    <message>
        <source>%1 is not a range of times</source>
        <translation>%1 ist kein Zeitbereich</translation>
    </message>
    <message>
        <source>the range %1 is empty</source>
        <translation>der Bereich %1 ist leer</translation>
    </message>
    <message>
        <source>%1 is not a date</source>
        <translation>%1 ist kein Datum</translation>
    </message>
    <message>
        <source>a date</source>
        <translation>ein leeres Datum</translation>
    </message>
    <message>
        <source>%1 is not a day</source>
        <translation>%1 ist kein Tag</translation>
    </message>
    <message>
        <source>a day</source>
        <translation>ein leerer Tag</translation>
    </message>
    <message>
        <source>%1 is not a range of days</source>
        <translation>%1 ist kein Bereich von Tagen</translation>
    </message>
    <message>
        <source>it names no days, dates or times</source>
        <translation>sie nennt keine Tage, Daten oder Uhrzeiten</translation>
    </message>
    <message>
        <source>%1 is more than one date or range of dates</source>
        <translation>%1 ist mehr als ein Datum oder Datumsbereich</translation>
    </message>
    <message>
        <source>it names no folder</source>
        <translation>sie nennt keinen Ordner</translation>
    </message>
    <message>
        <source>%1 is not the name of a folder in the music folder</source>
        <translation>%1 ist nicht der Name eines Ordners im Musikordner</translation>
    </message>
    <message>
        <source>a level from 0 to 100 is missing</source>
        <translation>eine Lautstärke von 0 bis 100 fehlt</translation>
    </message>
    <message>
        <source>%1 is not a level from 0 to 100</source>
        <translation>%1 ist keine Lautstärke von 0 bis 100</translation>
    </message>
    <message>
        <source>it has no &quot;=&quot;</source>
        <translation>sie hat kein &quot;=&quot;</translation>
    </message>
    <message>
        <source>it names no file</source>
        <translation>sie nennt keine Datei</translation>
    </message>
    <message>
        <source>a playlist plays only as music</source>
        <translation>eine Wiedergabeliste spielt nur als Musik</translation>
    </message>
    <message>
        <source>there is no file %1</source>
        <translation>es gibt keine Datei %1</translation>
    </message>
    <message>
        <source>settings line %1 &quot;%2&quot; is left out: %3</source>
        <translation>Einstellungszeile %1 „%2“ wird weggelassen: %3</translation>
    </message>
</context>
<context>
    <name>Schedule</name>
    <message>
        <source>Closed</source>
        <translation>Geschlossen</translation>
    </message>
    <message>
        <source>Closed until %1</source>
        <translation>Geschlossen bis %1</translation>
    </message>
</context>
<context>
    <name>WebRemote</name>
    <message>
        <source>Corvane remote</source>
        <translation>Corvane-Fernbedienung</translation>
    </message>
    <message>
        <source>Enter the remote control key. It is shown in the program under File &gt; Remote Control.</source>
        <translation>Geben Sie den Schlüssel der Fernbedienung ein. Sie finden ihn im Programm unter Datei &gt; Fernbedienung.</translation>
    </message>
    <message>
        <source>key</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Musik</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Durchsage</translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation>Nächster Titel</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Shuffle the music</source>
        <translation>Musik in zufälliger Reihenfolge</translation>
    </message>
    <message>
        <source>Play Message Now</source>
        <translation>Durchsage jetzt abspielen</translation>
    </message>
    <message>
        <source>Next in turn</source>
        <translation>Nächste der Reihe nach</translation>
    </message>
    <message>
        <source>Music under a message</source>
        <translation>Musik während einer Durchsage</translation>
    </message>
    <message>
        <source>A message every</source>
        <translation>Eine Durchsage alle</translation>
    </message>
    <message>
        <source>never</source>
        <translation>nie</translation>
    </message>
    <message>
        <source>Forget the key on this device</source>
        <translation>Schlüssel auf diesem Gerät vergessen</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>nichts</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Tagesabschnitt: %1</translation>
    </message>
    <message>
        <source>Last message: %1, %2, %3</source>
        <translation>Letzte Durchsage: %1, %2, %3</translation>
    </message>
    <message>
        <source>No message is due.</source>
        <translation>Keine Durchsage ist fällig.</translation>
    </message>
    <message>
        <source>Next message in %1.</source>
        <translation>Nächste Durchsage in %1.</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>That key is not right.</source>
        <translation>Dieser Schlüssel stimmt nicht.</translation>
    </message>
    <message>
        <source>The player answered %1</source>
        <translation>Der Player antwortete mit %1</translation>
    </message>
    <message>
        <source>The player cannot be reached; trying again.</source>
        <translation>Der Player ist nicht erreichbar; neuer Versuch folgt.</translation>
    </message>
</context>
<context>
    <name>corvane-plays</name>
    <message>
        <source>Usage:</source>
        <translation>Aufruf:</translation>
    </message>
    <message>
        <source>collect  stores every play the players publish, each once, until ended
report   counts the announcements played to their end, by file, zone or day

URL      sqlite:PATH (by default ~/.local/share/corvane/plays.sqlite),
         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB or
         postgresql://USER@/DB?host=/socket/folder
</source>
        <translation>collect  speichert jede Wiedergabe der Player einmal, bis es beendet wird
report   zählt die bis zum Ende gespielten Durchsagen nach Datei, Zone oder Tag

URL      sqlite:PATH (Standard: ~/.local/share/corvane/plays.sqlite),
         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB oder
         postgresql://USER@/DB?host=/socket/folder
</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Plays background music without a break and, at a set interval, an announcement.</source>
        <translation>Spielt Hintergrundmusik ohne Pause und in einem festen Abstand eine Durchsage.</translation>
    </message>
    <message>
        <source>Keep the Music and Messages folders and the settings in DIR.</source>
        <translation>Die Ordner Music und Messages und die Einstellungen in ORDNER ablegen.</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>ORDNER</translation>
    </message>
</context>
</TS>
