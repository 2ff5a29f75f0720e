<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Frm_About</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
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
        <translation>Musique et annonces, sans interruption</translation>
    </message>
    <message>
        <source>Music Playlist</source>
        <translation>Liste de musique</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Annonces</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Message interval in seconds (0 for no messages)</source>
        <translation>Intervalle des annonces en secondes (0 : aucune annonce)</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Music Volume</source>
        <translation>Volume musique</translation>
    </message>
    <message>
        <source>Message Volume</source>
        <translation>Volume annonces</translation>
    </message>
    <message>
        <source>Normal Playback</source>
        <translation>Lecture normale</translation>
    </message>
    <message>
        <source>During Message</source>
        <translation>Pendant l&apos;annonce</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Tranche horaire : %1</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Sommaire</translation>
    </message>
    <message>
        <source>&amp;Play Log</source>
        <translation>&amp;Journal de lecture</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>À &amp;propos</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Afficher</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Réglages</translation>
    </message>
    <message>
        <source>Open &amp;Music Folder</source>
        <translation>Ouvrir le dossier &amp;Musique</translation>
    </message>
    <message>
        <source>Open M&amp;essages Folder</source>
        <translation>Ouvrir le dossier A&amp;nnonces</translation>
    </message>
    <message>
        <source>Even &amp;Loudness</source>
        <translation>&amp;Volume uniforme</translation>
    </message>
    <message>
        <source>Keep &amp;Play Log</source>
        <translation>Tenir un &amp;journal de lecture</translation>
    </message>
    <message>
        <source>&amp;Output</source>
        <translation>&amp;Sortie</translation>
    </message>
    <message>
        <source>&amp;Trim Silence</source>
        <translation>&amp;Couper les silences</translation>
    </message>
    <message>
        <source>Shu&amp;ffle</source>
        <translation>&amp;Aléatoire</translation>
    </message>
    <message>
        <source>Sc&amp;hedule...</source>
        <translation>&amp;Planning...</translation>
    </message>
    <message>
        <source>&amp;Remote Control...</source>
        <translation>&amp;Télécommande...</translation>
    </message>
    <message>
        <source>Start at Lo&amp;gin</source>
        <translation>Lancer à l&apos;&amp;ouverture de session</translation>
    </message>
    <message>
        <source>&amp;Crossfade</source>
        <translation>&amp;Fondu enchaîné</translation>
    </message>
    <message>
        <source>&amp;Off</source>
        <translation>&amp;Désactivé</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Langue</translation>
    </message>
    <message>
        <source>From the next start</source>
        <translation>Au prochain démarrage</translation>
    </message>
    <message>
        <source>The System&apos;s</source>
        <translation>Langue du système</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Lecture</translation>
    </message>
    <message>
        <source>&amp;Next Track</source>
        <translation>&amp;Morceau suivant</translation>
    </message>
    <message>
        <source>Play &amp;Message Now</source>
        <translation>&amp;Jouer une annonce maintenant</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Par défaut du système</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (non connectée)</translation>
    </message>
    <message>
        <source>&amp;Next in Turn</source>
        <translation>&amp;La suivante dans l&apos;ordre</translation>
    </message>
    <message>
        <source>The remote cannot be turned on: %1</source>
        <translation>La télécommande ne peut pas être activée : %1</translation>
    </message>
</context>
<context>
    <name>Frm_Remote</name>
    <message>
        <source>Remote Control</source>
        <translation>Télécommande</translation>
    </message>
    <message>
        <source>&amp;Allow control from a web browser</source>
        <translation>&amp;Autoriser le contrôle depuis un navigateur web</translation>
    </message>
    <message>
        <source>This &amp;computer only</source>
        <translation>&amp;Cet ordinateur seulement</translation>
    </message>
    <message>
        <source>The &amp;local network</source>
        <translation>Le &amp;réseau local</translation>
    </message>
    <message>
        <source>&amp;New Key</source>
        <translation>&amp;Nouvelle clé</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Port :</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>Depuis :</translation>
    </message>
    <message>
        <source>&amp;Key:</source>
        <translation>C&amp;lé :</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse :</translation>
    </message>
    <message>
        <source>none: not part of a chain</source>
        <translation>aucun : pas de chaîne de magasins</translation>
    </message>
    <message>
        <source>Encr&amp;ypted (TLS)</source>
        <translation>C&amp;hiffré (TLS)</translation>
    </message>
    <message>
        <source>the system&apos;s</source>
        <translation>celle du système</translation>
    </message>
    <message>
        <source>A chain of shops: the MQTT broker</source>
        <translation>Chaîne de magasins : le broker MQTT</translation>
    </message>
    <message>
        <source>&amp;Broker:</source>
        <translation>&amp;Broker :</translation>
    </message>
    <message>
        <source>P&amp;ort:</source>
        <translation>P&amp;ort :</translation>
    </message>
    <message>
        <source>&amp;User:</source>
        <translation>&amp;Utilisateur :</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>&amp;Mot de passe :</translation>
    </message>
    <message>
        <source>&amp;Certificate authority:</source>
        <translation>Autorité de c&amp;ertification :</translation>
    </message>
    <message>
        <source>&amp;Topic:</source>
        <translation>&amp;Topic :</translation>
    </message>
    <message>
        <source>off</source>
        <translation>désactivée</translation>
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
        <translation>ouvert toute la journée</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Fermé</translation>
    </message>
    <message>
        <source>Hours as 08:00-12:30,14:00-19:00, or closed. A range may pass midnight.</source>
        <translation>Heures comme 08:00-12:30,14:00-19:00, ou closed. Une plage peut passer minuit.</translation>
    </message>
    <message>
        <source>Timed messages, one a line:</source>
        <translation>Annonces à heure fixe, une par ligne :</translation>
    </message>
    <message>
        <source>Dayparts, one a line:</source>
        <translation>Tranches horaires, une par ligne :</translation>
    </message>
    <message>
        <source>Days or dates, then a time range; the value is a folder in Music.</source>
        <translation>Jours ou dates, puis une plage d&apos;heures ; la valeur est un dossier dans Music.</translation>
    </message>
    <message>
        <source>Levels, one a line:</source>
        <translation>Volumes, un par ligne :</translation>
    </message>
    <message>
        <source>Days and a time; the value a level from 0 to 100.</source>
        <translation>Jours et une heure ; la valeur est un volume de 0 à 100.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>Closed: %1</source>
        <translation>Fermé : %1</translation>
    </message>
    <message>
        <source>Timed messages</source>
        <translation>Annonces à heure fixe</translation>
    </message>
    <message>
        <source>Dayparts</source>
        <translation>Tranches horaires</translation>
    </message>
    <message>
        <source>Levels</source>
        <translation>Volumes</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, ligne %2 : %3</translation>
    </message>
</context>
<context>
    <name>Mod_Diskinfo</name>
    <message>
        <source>%1 creating path %2</source>
        <translation>%1 lors de la création du chemin %2</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
</context>
<context>
    <name>Mod_Help</name>
    <message>
        <source>Corvane Help</source>
        <translation>Aide de Corvane</translation>
    </message>
    <message>
        <source>The help has no window to belong to.</source>
        <translation>L&apos;aide n&apos;a pas de fenêtre à laquelle se rattacher.</translation>
    </message>
    <message>
        <source>&lt;h2&gt;The help file cannot be found&lt;/h2&gt;&lt;p&gt;It should be at &lt;code&gt;%1&lt;/code&gt;.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Le fichier d&apos;aide est introuvable&lt;/h2&gt;&lt;p&gt;Il devrait se trouver à &lt;code&gt;%1&lt;/code&gt;.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>Problems</name>
    <message>
        <source>the broker refuses the login: %1</source>
        <translation>le broker refuse les identifiants : %1</translation>
    </message>
    <message>
        <source>no connection to the broker: %1</source>
        <translation>pas de connexion au broker : %1</translation>
    </message>
    <message>
        <source>the music folder is empty</source>
        <translation>le dossier de musique est vide</translation>
    </message>
    <message>
        <source>no music plays: no sound output, or no file that can be played</source>
        <translation>aucune musique ne passe : pas de sortie son, ou aucun fichier lisible</translation>
    </message>
    <message>
        <source>silence on the output for %1 s</source>
        <translation>silence sur la sortie depuis %1 s</translation>
    </message>
    <message>
        <source>a time is missing</source>
        <translation>il manque une heure</translation>
    </message>
    <message>
        <source>%1 is not a time</source>
        <translation>%1 n&apos;est pas une heure</translation>
    </message>
    <message>
        <source>%1 is not a range of times</source>
        <translation>%1 n&apos;est pas une plage d&apos;heures</translation>
    </message>
    <message>
        <source>the range %1 is empty</source>
        <translation>la plage %1 est vide</translation>
    </message>
    <message>
        <source>%1 is not a date</source>
        <translation>%1 n&apos;est pas une date</translation>
    </message>
    <message>
        <source>a date</source>
        <translation>une date</translation>
    </message>
    <message>
        <source>%1 is not a day</source>
        <translation>%1 n&apos;est pas un jour</translation>
    </message>
    <message>
        <source>a day</source>
        <translation>un jour</translation>
    </message>
    <message>
        <source>%1 is not a range of days</source>
        <translation>%1 n&apos;est pas une plage de jours</translation>
    </message>
    <message>
        <source>it names no days, dates or times</source>
        <translation>elle ne donne ni jour, ni date, ni heure</translation>
    </message>
    <message>
        <source>%1 is more than one date or range of dates</source>
        <translation>%1 contient plus d&apos;une date ou plage de dates</translation>
    </message>
    <message>
        <source>it names no folder</source>
        <translation>elle ne donne aucun dossier</translation>
    </message>
    <message>
        <source>%1 is not the name of a folder in the music folder</source>
        <translation>%1 n&apos;est pas le nom d&apos;un dossier du dossier de musique</translation>
    </message>
    <message>
        <source>a level from 0 to 100 is missing</source>
        <translation>il manque un volume de 0 à 100</translation>
    </message>
    <message>
        <source>%1 is not a level from 0 to 100</source>
        <translation>%1 n&apos;est pas un volume de 0 à 100</translation>
    </message>
    <message>
        <source>it has no &quot;=&quot;</source>
        <translation>elle n&apos;a pas de &quot;=&quot;</translation>
    </message>
    <message>
        <source>it names no file</source>
        <translation>elle ne donne aucun fichier</translation>
    </message>
    <message>
        <source>a playlist plays only as music</source>
        <translation>une liste de lecture ne passe que comme musique</translation>
    </message>
    <message>
        <source>there is no file %1</source>
        <translation>le fichier %1 n&apos;existe pas</translation>
    </message>
    <message>
        <source>settings line %1 &quot;%2&quot; is left out: %3</source>
        <translation>ligne %1 des réglages « %2 » ignorée : %3</translation>
    </message>
</context>
<context>
    <name>Schedule</name>
    <message>
        <source>Closed</source>
        <translation>Fermé</translation>
    </message>
    <message>
        <source>Closed until %1</source>
        <translation>Fermé jusqu&apos;à %1</translation>
    </message>
</context>
<context>
    <name>WebRemote</name>
    <message>
        <source>Corvane remote</source>
        <translation>Télécommande Corvane</translation>
    </message>
    <message>
        <source>Enter the remote control key. It is shown in the program under File &gt; Remote Control.</source>
        <translation>Saisissez la clé de la télécommande. Le programme l&apos;affiche sous Fichier &gt; Télécommande.</translation>
    </message>
    <message>
        <source>key</source>
        <translation>clé</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Musique</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Annonce</translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation>Morceau suivant</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Reprendre</translation>
    </message>
    <message>
        <source>Shuffle the music</source>
        <translation>Musique en ordre aléatoire</translation>
    </message>
    <message>
        <source>Play Message Now</source>
        <translation>Jouer une annonce maintenant</translation>
    </message>
    <message>
        <source>Next in turn</source>
        <translation>La suivante dans l&apos;ordre</translation>
    </message>
    <message>
        <source>Music under a message</source>
        <translation>Musique pendant une annonce</translation>
    </message>
    <message>
        <source>A message every</source>
        <translation>Intervalle des annonces</translation>
    </message>
    <message>
        <source>never</source>
        <translation>jamais</translation>
    </message>
    <message>
        <source>Forget the key on this device</source>
        <translation>Oublier la clé sur cet appareil</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>rien</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Tranche horaire : %1</translation>
    </message>
    <message>
        <source>Last message: %1, %2, %3</source>
        <translation>Dernière annonce : %1, %2, %3</translation>
    </message>
    <message>
        <source>No message is due.</source>
        <translation>Aucune annonce prévue.</translation>
    </message>
    <message>
        <source>Next message in %1.</source>
        <translation>Prochaine annonce dans %1.</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>That key is not right.</source>
        <translation>Cette clé n&apos;est pas la bonne.</translation>
    </message>
    <message>
        <source>The player answered %1</source>
        <translation>Le lecteur a répondu %1</translation>
    </message>
    <message>
        <source>The player cannot be reached; trying again.</source>
        <translation>Le lecteur est injoignable ; nouvel essai en cours.</translation>
    </message>
</context>
<context>
    <name>corvane-plays</name>
    <message>
        <source>Usage:</source>
        <translation>Utilisation :</translation>
    </message>
    <message>
        <source>collect  stores every play the players publish, each once, until ended
report   counts the announcements played to their end, by file, zone or day

URL      sqlite:PATH (by default ~/.local/share/corvane/plays.sqlite),
         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB or
         postgresql://USER@/DB?host=/socket/folder
</source>
        <translation>collect  enregistre chaque diffusion des lecteurs, une fois, jusqu&apos;à l&apos;arrêt
report   compte les annonces jouées jusqu&apos;au bout, par fichier, zone ou jour

URL      sqlite:PATH (par défaut ~/.local/share/corvane/plays.sqlite),
         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB ou
         postgresql://USER@/DB?host=/socket/folder
</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Plays background music without a break and, at a set interval, an announcement.</source>
        <translation>Joue de la musique d&apos;ambiance sans interruption et, à intervalle fixe, une annonce.</translation>
    </message>
    <message>
        <source>Keep the Music and Messages folders and the settings in DIR.</source>
        <translation>Garder les dossiers Music et Messages et les réglages dans DOSSIER.</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>DOSSIER</translation>
    </message>
</context>
</TS>
