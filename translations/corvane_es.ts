<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>Frm_About</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Acerca de %1</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Versión %1</translation>
    </message>
</context>
<context>
    <name>Frm_Messages</name>
    <message>
        <source>Music and announcements, without a break</source>
        <translation>Música y anuncios, sin pausas</translation>
    </message>
    <message>
        <source>Music Playlist</source>
        <translation>Lista de música</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Anuncios</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Message interval in seconds (0 for no messages)</source>
        <translation>Intervalo entre anuncios en segundos (0 = sin anuncios)</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Music Volume</source>
        <translation>Volumen música</translation>
    </message>
    <message>
        <source>Message Volume</source>
        <translation>Volumen anuncios</translation>
    </message>
    <message>
        <source>Normal Playback</source>
        <translation>Reproducción normal</translation>
    </message>
    <message>
        <source>During Message</source>
        <translation>Durante el anuncio</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Franja horaria: %1</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>A&amp;yuda</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Contenido</translation>
    </message>
    <message>
        <source>&amp;Play Log</source>
        <translation>&amp;Registro de reproducción</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Acerca de</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Mostrar</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Archivo</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Ajustes</translation>
    </message>
    <message>
        <source>Open &amp;Music Folder</source>
        <translation>Abrir carpeta de &amp;música</translation>
    </message>
    <message>
        <source>Open M&amp;essages Folder</source>
        <translation>Abrir carpeta de a&amp;nuncios</translation>
    </message>
    <message>
        <source>Even &amp;Loudness</source>
        <translation>&amp;Volumen uniforme</translation>
    </message>
    <message>
        <source>Keep &amp;Play Log</source>
        <translation>&amp;Guardar registro de reproducción</translation>
    </message>
    <message>
        <source>&amp;Output</source>
        <translation>Sa&amp;lida</translation>
    </message>
    <message>
        <source>&amp;Trim Silence</source>
        <translation>&amp;Recortar silencios</translation>
    </message>
    <message>
        <source>Shu&amp;ffle</source>
        <translation>Al&amp;eatorio</translation>
    </message>
    <message>
        <source>Sc&amp;hedule...</source>
        <translation>&amp;Horario...</translation>
    </message>
    <message>
        <source>&amp;Remote Control...</source>
        <translation>&amp;Control remoto...</translation>
    </message>
    <message>
        <source>Start at Lo&amp;gin</source>
        <translation>&amp;Iniciar al entrar</translation>
    </message>
    <message>
        <source>&amp;Crossfade</source>
        <translation>&amp;Fundido</translation>
    </message>
    <message>
        <source>&amp;Off</source>
        <translation>&amp;Desactivado</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>I&amp;dioma</translation>
    </message>
    <message>
        <source>From the next start</source>
        <translation>Desde el próximo inicio</translation>
    </message>
    <message>
        <source>The System&apos;s</source>
        <translation>El del sistema</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Reproducir</translation>
    </message>
    <message>
        <source>&amp;Next Track</source>
        <translation>Si&amp;guiente pista</translation>
    </message>
    <message>
        <source>Play &amp;Message Now</source>
        <translation>Poner &amp;anuncio ahora</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pausa</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Predeterminada del sistema</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (no conectada)</translation>
    </message>
    <message>
        <source>&amp;Next in Turn</source>
        <translation>El &amp;siguiente en turno</translation>
    </message>
    <message>
        <source>The remote cannot be turned on: %1</source>
        <translation>El control remoto no se puede activar: %1</translation>
    </message>
</context>
<context>
    <name>Frm_Remote</name>
    <message>
        <source>Remote Control</source>
        <translation>Control remoto</translation>
    </message>
    <message>
        <source>&amp;Allow control from a web browser</source>
        <translation>&amp;Permitir el control desde un navegador web</translation>
    </message>
    <message>
        <source>This &amp;computer only</source>
        <translation>&amp;Solo este ordenador</translation>
    </message>
    <message>
        <source>The &amp;local network</source>
        <translation>La &amp;red local</translation>
    </message>
    <message>
        <source>&amp;New Key</source>
        <translation>&amp;Nueva clave</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>Pu&amp;erto:</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>Desde:</translation>
    </message>
    <message>
        <source>&amp;Key:</source>
        <translation>&amp;Clave:</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Dirección:</translation>
    </message>
    <message>
        <source>none: not part of a chain</source>
        <translation>ninguno: no forma parte de una cadena</translation>
    </message>
    <message>
        <source>Encr&amp;ypted (TLS)</source>
        <translation>Ci&amp;frado (TLS)</translation>
    </message>
    <message>
        <source>the system&apos;s</source>
        <translation>la del sistema</translation>
    </message>
    <message>
        <source>A chain of shops: the MQTT broker</source>
        <translation>Una cadena de tiendas: el bróker MQTT</translation>
    </message>
    <message>
        <source>&amp;Broker:</source>
        <translation>&amp;Bróker:</translation>
    </message>
    <message>
        <source>P&amp;ort:</source>
        <translation>Puert&amp;o:</translation>
    </message>
    <message>
        <source>&amp;User:</source>
        <translation>&amp;Usuario:</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>Contr&amp;aseña:</translation>
    </message>
    <message>
        <source>&amp;Certificate authority:</source>
        <translation>Autori&amp;dad de certificación:</translation>
    </message>
    <message>
        <source>&amp;Topic:</source>
        <translation>&amp;Tema:</translation>
    </message>
    <message>
        <source>off</source>
        <translation>desactivado</translation>
    </message>
</context>
<context>
    <name>Frm_Schedule</name>
    <message>
        <source>Schedule</source>
        <translation>Horario</translation>
    </message>
    <message>
        <source>open all day</source>
        <translation>abierto todo el día</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Cerrado</translation>
    </message>
    <message>
        <source>Hours as 08:00-12:30,14:00-19:00, or closed. A range may pass midnight.</source>
        <translation>Horas como 08:00-12:30,14:00-19:00, o closed. Un tramo puede pasar de medianoche.</translation>
    </message>
    <message>
        <source>Timed messages, one a line:</source>
        <translation>Anuncios a hora fija, uno por línea:</translation>
    </message>
    <message>
        <source>Dayparts, one a line:</source>
        <translation>Franjas horarias, una por línea:</translation>
    </message>
    <message>
        <source>Days or dates, then a time range; the value is a folder in Music.</source>
        <translation>Días o fechas, luego un tramo de horas; el valor es una carpeta dentro de Music.</translation>
    </message>
    <message>
        <source>Levels, one a line:</source>
        <translation>Volúmenes, uno por línea:</translation>
    </message>
    <message>
        <source>Days and a time; the value a level from 0 to 100.</source>
        <translation>Días y una hora; el valor, un volumen de 0 a 100.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Closed: %1</source>
        <translation>Cerrado: %1</translation>
    </message>
    <message>
        <source>Timed messages</source>
        <translation>Anuncios a hora fija</translation>
    </message>
    <message>
        <source>Dayparts</source>
        <translation>Franjas horarias</translation>
    </message>
    <message>
        <source>Levels</source>
        <translation>Volúmenes</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, línea %2: %3</translation>
    </message>
</context>
<context>
    <name>Mod_Diskinfo</name>
    <message>
        <source>%1 creating path %2</source>
        <translation>%1 al crear la ruta %2</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>Mod_Help</name>
    <message>
        <source>Corvane Help</source>
        <translation>Ayuda de Corvane</translation>
    </message>
    <message>
        <source>The help has no window to belong to.</source>
        <translation>La ayuda no tiene ninguna ventana a la que pertenecer.</translation>
    </message>
    <message>
        <source>&lt;h2&gt;The help file cannot be found&lt;/h2&gt;&lt;p&gt;It should be at &lt;code&gt;%1&lt;/code&gt;.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;No se encuentra el archivo de ayuda&lt;/h2&gt;&lt;p&gt;Debería estar en &lt;code&gt;%1&lt;/code&gt;.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>Problems</name>
    <message>
        <source>the broker refuses the login: %1</source>
        <translation>el bróker rechaza el inicio de sesión: %1</translation>
    </message>
    <message>
        <source>no connection to the broker: %1</source>
        <translation>sin conexión con el bróker: %1</translation>
    </message>
    <message>
        <source>the music folder is empty</source>
        <translation>la carpeta de música está vacía</translation>
    </message>
    <message>
        <source>no music plays: no sound output, or no file that can be played</source>
        <translation>no suena música: no hay salida de sonido o ningún archivo que se pueda reproducir</translation>
    </message>
    <message>
        <source>silence on the output for %1 s</source>
        <translation>silencio en la salida durante %1 s</translation>
    </message>
    <message>
        <source>a time is missing</source>
        <translation>falta una hora</translation>
    </message>
    <message>
        <source>%1 is not a time</source>
        <translation>%1 no es una hora</translation>
    </message>
    <message>
        <source>%1 is not a range of times</source>
        <translation>%1 no es un tramo de horas</translation>
    </message>
    <message>
        <source>the range %1 is empty</source>
        <translation>el tramo %1 está vacío</translation>
    </message>
    <message>
        <source>%1 is not a date</source>
        <translation>%1 no es una fecha</translation>
    </message>
    <message>
        <source>a date</source>
        <translation>una fecha</translation>
    </message>
    <message>
        <source>%1 is not a day</source>
        <translation>%1 no es un día</translation>
    </message>
    <message>
        <source>a day</source>
        <translation>un día</translation>
    </message>
    <message>
        <source>%1 is not a range of days</source>
        <translation>%1 no es un tramo de días</translation>
    </message>
    <message>
        <source>it names no days, dates or times</source>
        <translation>no indica días, fechas ni horas</translation>
    </message>
    <message>
        <source>%1 is more than one date or range of dates</source>
        <translation>%1 es más de una fecha o periodo de fechas</translation>
    </message>
    <message>
        <source>it names no folder</source>
        <translation>no indica ninguna carpeta</translation>
    </message>
    <message>
        <source>%1 is not the name of a folder in the music folder</source>
        <translation>%1 no es el nombre de una carpeta dentro de la carpeta de música</translation>
    </message>
    <message>
        <source>a level from 0 to 100 is missing</source>
        <translation>falta un volumen de 0 a 100</translation>
    </message>
    <message>
        <source>%1 is not a level from 0 to 100</source>
        <translation>%1 no es un volumen de 0 a 100</translation>
    </message>
    <message>
        <source>it has no &quot;=&quot;</source>
        <translation>no tiene &quot;=&quot;</translation>
    </message>
    <message>
        <source>it names no file</source>
        <translation>no indica ningún archivo</translation>
    </message>
    <message>
        <source>a playlist plays only as music</source>
        <translation>una lista de reproducción solo suena como música</translation>
    </message>
    <message>
        <source>there is no file %1</source>
        <translation>no existe el archivo %1</translation>
    </message>
    <message>
        <source>settings line %1 &quot;%2&quot; is left out: %3</source>
        <translation>la línea %1 de los ajustes, &quot;%2&quot;, se deja fuera: %3</translation>
    </message>
</context>
<context>
    <name>Schedule</name>
    <message>
        <source>Closed</source>
        <translation>Cerrado</translation>
    </message>
    <message>
        <source>Closed until %1</source>
        <translation>Cerrado hasta %1</translation>
    </message>
</context>
<context>
    <name>WebRemote</name>
    <message>
        <source>Corvane remote</source>
        <translation>Control remoto de Corvane</translation>
    </message>
    <message>
        <source>Enter the remote control key. It is shown in the program under File &gt; Remote Control.</source>
        <translation>Escriba la clave del control remoto. El programa la muestra en Archivo &gt; Control remoto.</translation>
    </message>
    <message>
        <source>key</source>
        <translation>clave</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Conectar</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Música</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Anuncio</translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation>Siguiente pista</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Seguir</translation>
    </message>
    <message>
        <source>Shuffle the music</source>
        <translation>Música en orden aleatorio</translation>
    </message>
    <message>
        <source>Play Message Now</source>
        <translation>Poner anuncio ahora</translation>
    </message>
    <message>
        <source>Next in turn</source>
        <translation>El siguiente en turno</translation>
    </message>
    <message>
        <source>Music under a message</source>
        <translation>Música durante un anuncio</translation>
    </message>
    <message>
        <source>A message every</source>
        <translation>Un anuncio cada</translation>
    </message>
    <message>
        <source>never</source>
        <translation>nunca</translation>
    </message>
    <message>
        <source>Forget the key on this device</source>
        <translation>Olvidar la clave en este dispositivo</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>nada</translation>
    </message>
    <message>
        <source>Daypart: %1</source>
        <translation>Franja horaria: %1</translation>
    </message>
    <message>
        <source>Last message: %1, %2, %3</source>
        <translation>Último anuncio: %1, %2, %3</translation>
    </message>
    <message>
        <source>No message is due.</source>
        <translation>No toca ningún anuncio.</translation>
    </message>
    <message>
        <source>Next message in %1.</source>
        <translation>Próximo anuncio en %1.</translation>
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
        <translation>Esa clave no es correcta.</translation>
    </message>
    <message>
        <source>The player answered %1</source>
        <translation>El reproductor respondió %1</translation>
    </message>
    <message>
        <source>The player cannot be reached; trying again.</source>
        <translation>No se puede conectar con el reproductor; se vuelve a intentar.</translation>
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
        <translation>collect  guarda una vez cada emisión de los reproductores, hasta que se pare
report   cuenta los anuncios que sonaron enteros, por archivo, zona o día

URL      sqlite:PATH (por defecto ~/.local/share/corvane/plays.sqlite),
         postgresql://USER[:PASSWORD]@HOST[:PORT]/DB o
         postgresql://USER@/DB?host=/socket/folder
</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Plays background music without a break and, at a set interval, an announcement.</source>
        <translation>Pone música de fondo sin pausas y, cada cierto intervalo, un anuncio.</translation>
    </message>
    <message>
        <source>Keep the Music and Messages folders and the settings in DIR.</source>
        <translation>Guardar las carpetas Music y Messages y los ajustes en CARPETA.</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>CARPETA</translation>
    </message>
</context>
</TS>
