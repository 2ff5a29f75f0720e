<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>Frm_About</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Informazioni su %1</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Versione %1</translation>
    </message>
</context>
<context>
    <name>Frm_Messages</name>
    <message>
        <source>Music and announcements, without a break</source>
        <translation>Musica e annunci, senza interruzioni</translation>
    </message>
    <message>
        <source>Music Playlist</source>
        <translation>Playlist musicale</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Annunci</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>Message interval in seconds (0 for no messages)</source>
        <translation>Intervallo tra gli annunci in secondi (0 = nessun annuncio)</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Music Volume</source>
        <translation>Volume musica</translation>
    </message>
    <message>
        <source>Message Volume</source>
        <translation>Volume annunci</translation>
    </message>
    <message>
        <source>Normal Playback</source>
        <translation>Riproduzione normale</translation>
    </message>
    <message>
        <source>During Message</source>
        <translation>Durante l&apos;annuncio</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Fascia oraria: %1</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aiuto</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Sommario</translation>
    </message>
    <message>
        <source>&amp;Play Log</source>
        <translation>&amp;Registro di riproduzione</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Informazioni</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Mostra</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Esci</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Impostazioni</translation>
    </message>
    <message>
        <source>Open &amp;Music Folder</source>
        <translation>Apri cartella &amp;musica</translation>
    </message>
    <message>
        <source>Open M&amp;essages Folder</source>
        <translation>Apri cartella a&amp;nnunci</translation>
    </message>
    <message>
        <source>Even &amp;Loudness</source>
        <translation>&amp;Volume uniforme</translation>
    </message>
    <message>
        <source>Keep &amp;Play Log</source>
        <translation>&amp;Tieni registro di riproduzione</translation>
    </message>
    <message>
        <source>&amp;Output</source>
        <translation>&amp;Uscita</translation>
    </message>
    <message>
        <source>&amp;Trim Silence</source>
        <translation>Taglia &amp;silenzi</translation>
    </message>
    <message>
        <source>Shu&amp;ffle</source>
        <translation>&amp;Casuale</translation>
    </message>
    <message>
        <source>Sc&amp;hedule...</source>
        <translation>&amp;Orari...</translation>
    </message>
    <message>
        <source>&amp;Remote Control...</source>
        <translation>Te&amp;lecomando...</translation>
    </message>
    <message>
        <source>Start at Lo&amp;gin</source>
        <translation>&amp;Avvia all&apos;accesso</translation>
    </message>
    <message>
        <source>&amp;Crossfade</source>
        <translation>&amp;Dissolvenza</translation>
    </message>
    <message>
        <source>&amp;Off</source>
        <translation>&amp;Spento</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>Lin&amp;gua</translation>
    </message>
    <message>
        <source>From the next start</source>
        <translation>Dal prossimo avvio</translation>
    </message>
    <message>
        <source>The System&apos;s</source>
        <translation>Lingua del sistema</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Riproduci</translation>
    </message>
    <message>
        <source>&amp;Next Track</source>
        <translation>&amp;Brano successivo</translation>
    </message>
    <message>
        <source>Play &amp;Message Now</source>
        <translation>Riproduci &amp;annuncio ora</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pausa</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Predefinita di sistema</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (non collegata)</translation>
    </message>
    <message>
        <source>&amp;Next in Turn</source>
        <translation>Il &amp;prossimo in ordine</translation>
    </message>
    <message>
        <source>The remote cannot be turned on: %1</source>
        <translation>Il telecomando non si può accendere: %1</translation>
    </message>
</context>
<context>
    <name>Frm_Remote</name>
    <message>
        <source>Remote Control</source>
        <translation>Telecomando</translation>
    </message>
    <message>
        <source>&amp;Allow control from a web browser</source>
        <translation>&amp;Consenti il controllo da un browser web</translation>
    </message>
    <message>
        <source>This &amp;computer only</source>
        <translation>Solo &amp;questo computer</translation>
    </message>
    <message>
        <source>The &amp;local network</source>
        <translation>La &amp;rete locale</translation>
    </message>
    <message>
        <source>&amp;New Key</source>
        <translation>&amp;Nuova chiave</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Porta:</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>Da:</translation>
    </message>
    <message>
        <source>&amp;Key:</source>
        <translation>C&amp;hiave:</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Indirizzo:</translation>
    </message>
    <message>
        <source>none: not part of a chain</source>
        <translation>nessuno: non fa parte di una catena</translation>
    </message>
    <message>
        <source>Encr&amp;ypted (TLS)</source>
        <translation>Ci&amp;frato (TLS)</translation>
    </message>
    <message>
        <source>the system&apos;s</source>
        <translation>quella del sistema</translation>
    </message>
    <message>
        <source>A chain of shops: the MQTT broker</source>
        <translation>Una catena di negozi: il broker MQTT</translation>
    </message>
    <message>
        <source>&amp;Broker:</source>
        <translation>&amp;Broker:</translation>
    </message>
    <message>
        <source>P&amp;ort:</source>
        <translation>P&amp;orta:</translation>
    </message>
    <message>
        <source>&amp;User:</source>
        <translation>&amp;Utente:</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>Pass&amp;word:</translation>
    </message>
    <message>
        <source>&amp;Certificate authority:</source>
        <translation>&amp;Autorità di certificazione:</translation>
    </message>
    <message>
        <source>&amp;Topic:</source>
        <translation>&amp;Topic:</translation>
    </message>
    <message>
        <source>off</source>
        <translation>spento</translation>
    </message>
</context>
<context>
    <name>Frm_Schedule</name>
    <message>
        <source>Schedule</source>
        <translation>Orari</translation>
    </message>
    <message>
        <source>open all day</source>
        <translation>aperto tutto il giorno</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Chiuso</translation>
    </message>
    <message>
        <source>Hours as 08:00-12:30,14:00-19:00, or closed. A range may pass midnight.</source>
        <translation>Orari come 08:00-12:30,14:00-19:00, oppure closed. Un arco orario può passare la mezzanotte.</translation>
    </message>
    <message>
        <source>Timed messages, one a line:</source>
        <translation>Annunci a orario fisso, uno per riga:</translation>
    </message>
    <message>
        <source>Dayparts, one a line:</source>
        <translation>Fasce orarie, una per riga:</translation>
    </message>
    <message>
        <source>Days or dates, then a time range; the value is a folder in Music.</source>
        <translation>Giorni o date, poi un arco orario; il valore è una cartella in Music.</translation>
    </message>
    <message>
        <source>Levels, one a line:</source>
        <translation>Volumi, uno per riga:</translation>
    </message>
    <message>
        <source>Days and a time; the value a level from 0 to 100.</source>
        <translation>Giorni e un&apos;ora; il valore è un volume da 0 a 100.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Closed: %1</source>
        <translation>Chiuso: %1</translation>
    </message>
    <message>
        <source>Timed messages</source>
        <translation>Annunci a orario fisso</translation>
    </message>
    <message>
        <source>Dayparts</source>
        <translation>Fasce orarie</translation>
    </message>
    <message>
        <source>Levels</source>
        <translation>Volumi</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, riga %2: %3</translation>
    </message>
</context>
<context>
    <name>Mod_Diskinfo</name>
    <message>
        <source>%1 creating path %2</source>
        <translation>%1 nel creare il percorso %2</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Errore</translation>
    </message>
</context>
<context>
    <name>Mod_Help</name>
    <message>
        <source>Corvane Help</source>
        <translation>Guida di Corvane</translation>
    </message>
    <message>
        <source>The help has no window to belong to.</source>
        <translation>La guida non ha una finestra a cui appartenere.</translation>
    </message>
    <message>
        <source>&lt;h2&gt;The help file cannot be found&lt;/h2&gt;&lt;p&gt;It should be at &lt;code&gt;%1&lt;/code&gt;.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Il file della guida non si trova&lt;/h2&gt;&lt;p&gt;Dovrebbe essere in &lt;code&gt;%1&lt;/code&gt;.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>Problems</name>
    <message>
        <source>the broker refuses the login: %1</source>
        <translation>il broker rifiuta l&apos;accesso: %1</translation>
    </message>
    <message>
        <source>no connection to the broker: %1</source>
        <translation>nessuna connessione al broker: %1</translation>
    </message>
    <message>
        <source>the music folder is empty</source>
        <translation>la cartella della musica è vuota</translation>
    </message>
    <message>
        <source>no music plays: no sound output, or no file that can be played</source>
        <translation>nessuna musica: manca un&apos;uscita audio, o un file che si possa riprodurre</translation>
    </message>
    <message>
        <source>silence on the output for %1 s</source>
        <translation>silenzio sull&apos;uscita da %1 s</translation>
    </message>
    <message>
        <source>a time is missing</source>
        <translation>manca un orario</translation>
    </message>
    <message>
        <source>%1 is not a time</source>
        <translation>%1 non è un orario</translation>
    </message>
    <message>
        <source>%1 is not a range of times</source>
        <translation>%1 non è un arco orario</translation>
    </message>
    <message>
        <source>the range %1 is empty</source>
        <translation>il periodo %1 è vuoto</translation>
    </message>
    <message>
        <source>%1 is not a date</source>
        <translation>%1 non è una data</translation>
    </message>
    <message>
        <source>a date</source>
        <translation>una data</translation>
    </message>
    <message>
        <source>%1 is not a day</source>
        <translation>%1 non è un giorno</translation>
    </message>
    <message>
        <source>a day</source>
        <translation>un giorno</translation>
    </message>
    <message>
        <source>%1 is not a range of days</source>
        <translation>%1 non è un periodo di giorni</translation>
    </message>
    <message>
        <source>it names no days, dates or times</source>
        <translation>non indica giorni, date o orari</translation>
    </message>
    <message>
        <source>%1 is more than one date or range of dates</source>
        <translation>%1 è più di una data o di un periodo di date</translation>
    </message>
    <message>
        <source>it names no folder</source>
        <translation>non indica nessuna cartella</translation>
    </message>
    <message>
        <source>%1 is not the name of a folder in the music folder</source>
        <translation>%1 non è il nome di una cartella nella cartella della musica</translation>
    </message>
    <message>
        <source>a level from 0 to 100 is missing</source>
        <translation>manca un volume da 0 a 100</translation>
    </message>
    <message>
        <source>%1 is not a level from 0 to 100</source>
        <translation>%1 non è un volume da 0 a 100</translation>
    </message>
    <message>
        <source>it has no &quot;=&quot;</source>
        <translation>manca il &quot;=&quot;</translation>
    </message>
    <message>
        <source>it names no file</source>
        <translation>non indica nessun file</translation>
    </message>
    <message>
        <source>a playlist plays only as music</source>
        <translation>una playlist suona solo come musica</translation>
    </message>
    <message>
        <source>there is no file %1</source>
        <translation>non c&apos;è il file %1</translation>
    </message>
    <message>
        <source>settings line %1 &quot;%2&quot; is left out: %3</source>
        <translation>riga %1 delle impostazioni &quot;%2&quot; saltata: %3</translation>
    </message>
</context>
<context>
    <name>Schedule</name>
    <message>
        <source>Closed</source>
        <translation>Chiuso</translation>
    </message>
    <message>
        <source>Closed until %1</source>
        <translation>Chiuso fino a %1</translation>
    </message>
</context>
<context>
    <name>WebRemote</name>
    <message>
        <source>Corvane remote</source>
        <translation>Telecomando Corvane</translation>
    </message>
    <message>
        <source>Enter the remote control key. It is shown in the program under File &gt; Remote Control.</source>
        <translation>Inserisca la chiave del telecomando. Il programma la mostra in File &gt; Telecomando.</translation>
    </message>
    <message>
        <source>key</source>
        <translation>chiave</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Collega</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Musica</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Annuncio</translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation>Brano successivo</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Riprendi</translation>
    </message>
    <message>
        <source>Shuffle the music</source>
        <translation>Musica in ordine casuale</translation>
    </message>
    <message>
        <source>Play Message Now</source>
        <translation>Riproduci annuncio ora</translation>
    </message>
    <message>
        <source>Next in turn</source>
        <translation>Il prossimo in ordine</translation>
    </message>
    <message>
        <source>Music under a message</source>
        <translation>Musica durante un annuncio</translation>
    </message>
    <message>
        <source>A message every</source>
        <translation>Un annuncio ogni</translation>
    </message>
    <message>
        <source>never</source>
        <translation>mai</translation>
    </message>
    <message>
        <source>Forget the key on this device</source>
        <translation>Dimentica la chiave su questo dispositivo</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>niente</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Fascia oraria: %1</translation>
    </message>
    <message>
        <source>Last message: %1, %2, %3</source>
        <translation>Ultimo annuncio: %1, %2, %3</translation>
    </message>
    <message>
        <source>No message is due.</source>
        <translation>Nessun annuncio in arrivo.</translation>
    </message>
    <message>
        <source>Next message in %1.</source>
        <translation>Prossimo annuncio tra %1.</translation>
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
        <translation>Quella chiave non è giusta.</translation>
    </message>
    <message>
        <source>The player answered %1</source>
        <translation>Il lettore ha risposto %1</translation>
    </message>
    <message>
        <source>The player cannot be reached; trying again.</source>
        <translation>Il lettore non si raggiunge; nuovo tentativo in corso.</translation>
    </message>
</context>
<context>
    <name>corvane-plays</name>
    <message>
        <source>Usage:</source>
        <translation>Uso:</translation>
    </message>
    <message>
        <source>collect  stores every play the players publish, each once, until ended
report   counts the announcements played to their end, by file, zone or day

URL      sqlite:PATH (by default ~/.local/share/corvane/plays.sqlite),
         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB or
         postgresql://USER@/DB?host=/socket/folder
</source>
        <translation>collect  salva ogni riproduzione dei lettori, una volta sola, fino all&apos;arresto
report   conta gli annunci riprodotti fino alla fine, per file, zona o giorno

URL      sqlite:PATH (di norma ~/.local/share/corvane/plays.sqlite),
         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB oppure
         postgresql://USER@/DB?host=/socket/folder
</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Plays background music without a break and, at a set interval, an announcement.</source>
        <translation>Riproduce musica di sottofondo senza interruzioni e, a intervalli fissi, un annuncio.</translation>
    </message>
    <message>
        <source>Keep the Music and Messages folders and the settings in DIR.</source>
        <translation>Tiene le cartelle Music e Messages e le impostazioni in CARTELLA.</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>CARTELLA</translation>
    </message>
</context>
</TS>
