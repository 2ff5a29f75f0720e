<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
<context>
    <name>Frm_About</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Over %1</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Versie %1</translation>
    </message>
</context>
<context>
    <name>Frm_Messages</name>
    <message>
        <source>Music and announcements, without a break</source>
        <translation>Muziek en omroepberichten, non-stop</translation>
    </message>
    <message>
        <source>Music Playlist</source>
        <translation>Muzieklijst</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Omroepberichten</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Instellingen</translation>
    </message>
    <message>
        <source>Message interval in seconds (0 for no messages)</source>
        <translation>Interval tussen omroepberichten in seconden (0 = geen)</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Music Volume</source>
        <translation>Volume muziek</translation>
    </message>
    <message>
        <source>Message Volume</source>
        <translation>Volume omroep</translation>
    </message>
    <message>
        <source>Normal Playback</source>
        <translation>Normaal afspelen</translation>
    </message>
    <message>
        <source>During Message</source>
        <translation>Tijdens omroep</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Dagdeel: %1</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhoud</translation>
    </message>
    <message>
        <source>&amp;Play Log</source>
        <translation>&amp;Afspeellogboek</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Over</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Tonen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Afsluiten</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Bestand</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Instellingen</translation>
    </message>
    <message>
        <source>Open &amp;Music Folder</source>
        <translation>&amp;Muziekmap openen</translation>
    </message>
    <message>
        <source>Open M&amp;essages Folder</source>
        <translation>Map met &amp;omroepberichten openen</translation>
    </message>
    <message>
        <source>Even &amp;Loudness</source>
        <translation>&amp;Gelijke luidheid</translation>
    </message>
    <message>
        <source>Keep &amp;Play Log</source>
        <translation>Afspeel&amp;logboek bijhouden</translation>
    </message>
    <message>
        <source>&amp;Output</source>
        <translation>&amp;Uitvoer</translation>
    </message>
    <message>
        <source>&amp;Trim Silence</source>
        <translation>&amp;Stilte inkorten</translation>
    </message>
    <message>
        <source>Shu&amp;ffle</source>
        <translation>&amp;Willekeurig</translation>
    </message>
    <message>
        <source>Sc&amp;hedule...</source>
        <translation>&amp;Planning...</translation>
    </message>
    <message>
        <source>&amp;Remote Control...</source>
        <translation>Afstands&amp;bediening...</translation>
    </message>
    <message>
        <source>Start at Lo&amp;gin</source>
        <translation>Sta&amp;rten bij aanmelden</translation>
    </message>
    <message>
        <source>&amp;Crossfade</source>
        <translation>O&amp;vervloeien</translation>
    </message>
    <message>
        <source>&amp;Off</source>
        <translation>&amp;Uit</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Taal</translation>
    </message>
    <message>
        <source>From the next start</source>
        <translation>Vanaf de volgende start</translation>
    </message>
    <message>
        <source>The System&apos;s</source>
        <translation>Systeemtaal</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Afspelen</translation>
    </message>
    <message>
        <source>&amp;Next Track</source>
        <translation>&amp;Volgend nummer</translation>
    </message>
    <message>
        <source>Play &amp;Message Now</source>
        <translation>&amp;Omroepbericht nu afspelen</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pauze</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Systeemstandaard</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (niet aangesloten)</translation>
    </message>
    <message>
        <source>&amp;Next in Turn</source>
        <translation>&amp;Volgende op de beurt</translation>
    </message>
    <message>
        <source>The remote cannot be turned on: %1</source>
        <translation>De afstandsbediening kan niet aan: %1</translation>
    </message>
</context>
<context>
    <name>Frm_Remote</name>
    <message>
        <source>Remote Control</source>
        <translation>Afstandsbediening</translation>
    </message>
    <message>
        <source>&amp;Allow control from a web browser</source>
        <translation>&amp;Bediening vanuit een webbrowser toestaan</translation>
    </message>
    <message>
        <source>This &amp;computer only</source>
        <translation>Alleen &amp;deze computer</translation>
    </message>
    <message>
        <source>The &amp;local network</source>
        <translation>Het &amp;lokale netwerk</translation>
    </message>
    <message>
        <source>&amp;New Key</source>
        <translation>&amp;Nieuwe sleutel</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Poort:</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>Vanaf:</translation>
    </message>
    <message>
        <source>&amp;Key:</source>
        <translation>&amp;Sleutel:</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adres:</translation>
    </message>
    <message>
        <source>none: not part of a chain</source>
        <translation>geen: niet in een winkelketen</translation>
    </message>
    <message>
        <source>Encr&amp;ypted (TLS)</source>
        <translation>&amp;Versleuteld (TLS)</translation>
    </message>
    <message>
        <source>the system&apos;s</source>
        <translation>die van het systeem</translation>
    </message>
    <message>
        <source>A chain of shops: the MQTT broker</source>
        <translation>Een winkelketen: de MQTT-broker</translation>
    </message>
    <message>
        <source>&amp;Broker:</source>
        <translation>Bro&amp;ker:</translation>
    </message>
    <message>
        <source>P&amp;ort:</source>
        <translation>Poo&amp;rt:</translation>
    </message>
    <message>
        <source>&amp;User:</source>
        <translation>&amp;Gebruiker:</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>&amp;Wachtwoord:</translation>
    </message>
    <message>
        <source>&amp;Certificate authority:</source>
        <translation>&amp;Certificaatautoriteit:</translation>
    </message>
    <message>
        <source>&amp;Topic:</source>
        <translation>&amp;Topic:</translation>
    </message>
    <message>
        <source>off</source>
        <translation>uit</translation>
    </message>
</context>
<context>
    <name>Frm_Schedule</name>
    <message>
        <source>Schedule</source>
        <translation>Planning</translation>
    </message>
    <message>
        <source>open all day</source>
        <translation>de hele dag open</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Gesloten</translation>
    </message>
    <message>
        <source>Hours as 08:00-12:30,14:00-19:00, or closed. A range may pass midnight.</source>
        <translation>Tijden als 08:00-12:30,14:00-19:00, of closed. Een tijdvak mag over middernacht gaan.</translation>
    </message>
    <message>
        <source>Timed messages, one a line:</source>
        <translation>Omroepberichten op vaste tijden, één per regel:</translation>
    </message>
    <message>
        <source>Dayparts, one a line:</source>
        <translation>Dagdelen, één per regel:</translation>
    </message>
    <message>
        <source>Days or dates, then a time range; the value is a folder in Music.</source>
        <translation>Dagen of datums, dan een tijdvak; de waarde is een map in Music.</translation>
    </message>
    <message>
        <source>Levels, one a line:</source>
        <translation>Volumes, één per regel:</translation>
    </message>
    <message>
        <source>Days and a time; the value a level from 0 to 100.</source>
        <translation>Dagen en een tijd; de waarde is een volume van 0 tot 100.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Closed: %1</source>
        <translation>Gesloten: %1</translation>
    </message>
    <message>
        <source>Timed messages</source>
        <translation>Omroepberichten op vaste tijden</translation>
    </message>
    <message>
        <source>Dayparts</source>
        <translation>Dagdelen</translation>
    </message>
    <message>
        <source>Levels</source>
        <translation>Volumes</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, regel %2: %3</translation>
    </message>
</context>
<context>
    <name>Mod_Diskinfo</name>
    <message>
        <source>%1 creating path %2</source>
        <translation>%1 bij het maken van pad %2</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fout</translation>
    </message>
</context>
<context>
    <name>Mod_Help</name>
    <message>
        <source>Corvane Help</source>
        <translation>Help bij Corvane</translation>
    </message>
    <message>
        <source>The help has no window to belong to.</source>
        <translation>De help hoort bij geen enkel venster.</translation>
    </message>
    <message>
        <source>&lt;h2&gt;The help file cannot be found&lt;/h2&gt;&lt;p&gt;It should be at &lt;code&gt;%1&lt;/code&gt;.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Het helpbestand is niet te vinden&lt;/h2&gt;&lt;p&gt;Het hoort te staan op &lt;code&gt;%1&lt;/code&gt;.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>Problems</name>
    <message>
        <source>the broker refuses the login: %1</source>
        <translation>de broker weigert de aanmelding: %1</translation>
    </message>
    <message>
        <source>no connection to the broker: %1</source>
        <translation>geen verbinding met de broker: %1</translation>
    </message>
    <message>
        <source>the music folder is empty</source>
        <translation>de muziekmap is leeg</translation>
    </message>
    <message>
        <source>no music plays: no sound output, or no file that can be played</source>
        <translation>er speelt geen muziek: geen geluidsuitvoer, of geen bestand dat kan spelen</translation>
    </message>
    <message>
        <source>silence on the output for %1 s</source>
        <translation>stilte op de uitvoer gedurende %1 s</translation>
    </message>
    <message>
        <source>a time is missing</source>
        <translation>er ontbreekt een tijd</translation>
    </message>
    <message>
        <source>%1 is not a time</source>
        <translation>%1 is geen tijd</translation>
    </message>
    <message>
        <source>%1 is not a range of times</source>
        <translation>%1 is geen tijdvak</translation>
    </message>
    <message>
        <source>the range %1 is empty</source>
        <translation>het bereik %1 is leeg</translation>
    </message>
    <message>
        <source>%1 is not a date</source>
        <translation>%1 is geen datum</translation>
    </message>
    <message>
        <source>a date</source>
        <translation>een datum</translation>
    </message>
    <message>
        <source>%1 is not a day</source>
        <translation>%1 is geen dag</translation>
    </message>
    <message>
        <source>a day</source>
        <translation>een dag</translation>
    </message>
    <message>
        <source>%1 is not a range of days</source>
        <translation>%1 is geen reeks dagen</translation>
    </message>
    <message>
        <source>it names no days, dates or times</source>
        <translation>er staan geen dagen, datums of tijden in</translation>
    </message>
    <message>
        <source>%1 is more than one date or range of dates</source>
        <translation>%1 is meer dan één datum of reeks datums</translation>
    </message>
    <message>
        <source>it names no folder</source>
        <translation>er staat geen map in</translation>
    </message>
    <message>
        <source>%1 is not the name of a folder in the music folder</source>
        <translation>%1 is niet de naam van een map in de muziekmap</translation>
    </message>
    <message>
        <source>a level from 0 to 100 is missing</source>
        <translation>er ontbreekt een volume van 0 tot 100</translation>
    </message>
    <message>
        <source>%1 is not a level from 0 to 100</source>
        <translation>%1 is geen volume van 0 tot 100</translation>
    </message>
    <message>
        <source>it has no &quot;=&quot;</source>
        <translation>er staat geen &quot;=&quot; in</translation>
    </message>
    <message>
        <source>it names no file</source>
        <translation>er staat geen bestand in</translation>
    </message>
    <message>
        <source>a playlist plays only as music</source>
        <translation>een afspeellijst speelt alleen als muziek</translation>
    </message>
    <message>
        <source>there is no file %1</source>
        <translation>er is geen bestand %1</translation>
    </message>
    <message>
        <source>settings line %1 &quot;%2&quot; is left out: %3</source>
        <translation>instellingenregel %1 &quot;%2&quot; wordt overgeslagen: %3</translation>
    </message>
</context>
<context>
    <name>Schedule</name>
    <message>
        <source>Closed</source>
        <translation>Gesloten</translation>
    </message>
    <message>
        <source>Closed until %1</source>
        <translation>Gesloten tot %1</translation>
    </message>
</context>
<context>
    <name>WebRemote</name>
    <message>
        <source>Corvane remote</source>
        <translation>Corvane-afstandsbediening</translation>
    </message>
    <message>
        <source>Enter the remote control key. It is shown in the program under File &gt; Remote Control.</source>
        <translation>Voer de sleutel van de afstandsbediening in. U vindt hem in het programma onder Bestand &gt; Afstandsbediening.</translation>
    </message>
    <message>
        <source>key</source>
        <translation>sleutel</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Muziek</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Omroepbericht</translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation>Volgend nummer</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pauze</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Verder</translation>
    </message>
    <message>
        <source>Shuffle the music</source>
        <translation>Muziek willekeurig afspelen</translation>
    </message>
    <message>
        <source>Play Message Now</source>
        <translation>Omroepbericht nu afspelen</translation>
    </message>
    <message>
        <source>Next in turn</source>
        <translation>Volgende op de beurt</translation>
    </message>
    <message>
        <source>Music under a message</source>
        <translation>Muziek tijdens omroep</translation>
    </message>
    <message>
        <source>A message every</source>
        <translation>Interval omroepberichten</translation>
    </message>
    <message>
        <source>never</source>
        <translation>nooit</translation>
    </message>
    <message>
        <source>Forget the key on this device</source>
        <translation>Sleutel op dit apparaat vergeten</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>niets</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Dagdeel: %1</translation>
    </message>
    <message>
        <source>Last message: %1, %2, %3</source>
        <translation>Laatste omroepbericht: %1, %2, %3</translation>
    </message>
    <message>
        <source>No message is due.</source>
        <translation>Er komt geen omroepbericht.</translation>
    </message>
    <message>
        <source>Next message in %1.</source>
        <translation>Volgend omroepbericht over %1.</translation>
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
        <translation>Die sleutel klopt niet.</translation>
    </message>
    <message>
        <source>The player answered %1</source>
        <translation>De speler antwoordde %1</translation>
    </message>
    <message>
        <source>The player cannot be reached; trying again.</source>
        <translation>De speler is niet bereikbaar; nieuwe poging volgt.</translation>
    </message>
</context>
<context>
    <name>corvane-plays</name>
    <message>
        <source>Usage:</source>
        <translation>Gebruik:</translation>
    </message>
    <message>
        <source>collect  stores every play the players publish, each once, until ended
report   counts the announcements played to their end, by file, zone or day

URL      sqlite:PATH (by default ~/.local/share/corvane/plays.sqlite),
         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB or
         postgresql://USER@/DB?host=/socket/folder
</source>
        <translation>collect  bewaart elk afspelen dat de spelers melden, één keer, tot u het stopt
report   telt de helemaal gespeelde omroepberichten, per bestand, zone of dag

URL      sqlite:PATH (standaard ~/.local/share/corvane/plays.sqlite),
         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB of
         postgresql://USER@/DB?host=/socket/folder
</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Plays background music without a break and, at a set interval, an announcement.</source>
        <translation>Speelt achtergrondmuziek zonder onderbreking en, na een ingesteld interval, een omroepbericht.</translation>
    </message>
    <message>
        <source>Keep the Music and Messages folders and the settings in DIR.</source>
        <translation>Bewaar de mappen Music en Messages en de instellingen in MAP.</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>MAP</translation>
    </message>
</context>
</TS>
