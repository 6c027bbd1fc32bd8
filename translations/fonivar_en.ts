<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="it">
<context>
    <name>AboutBox</name>
    <message>
        <source>A player for Standard MIDI Files
on MIDI outputs and the PC speaker
Written by the Fonivar developers</source>
        <translation>A player for Standard MIDI Files
on MIDI outputs and the PC speaker
Written by the Fonivar developers</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Fonivar icon</source>
        <translation>Fonivar icon</translation>
    </message>
</context>
<context>
    <name>AzioniCoda</name>
    <message>
        <source>Successiva</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Precedente</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Ripeti brano</source>
        <translation>Repeat song</translation>
    </message>
    <message>
        <source>Ripeti tutto</source>
        <translation>Repeat all</translation>
    </message>
    <message>
        <source>Casuale</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>Mostra coda</source>
        <translation>Show queue</translation>
    </message>
</context>
<context>
    <name>BarraFrame</name>
    <message>
        <source>Posizione</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Volume:</source>
        <translation>Volume:</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Tempo: %1%   Trasposizione: %2</source>
        <translation>Tempo: %1%   Transpose: %2</translation>
    </message>
</context>
<context>
    <name>FinestraCoda</name>
    <message>
        <source>Coda</source>
        <translation>Queue</translation>
    </message>
</context>
<context>
    <name>FinestraParole</name>
    <message>
        <source>Parole</source>
        <translation>Lyrics</translation>
    </message>
    <message>
        <source>Nessun testo</source>
        <translation>No lyrics</translation>
    </message>
</context>
<context>
    <name>InterfacciaQt</name>
    <message>
        <source>Channel %1</source>
        <translation>Channel %1</translation>
    </message>
    <message>
        <source>Channel %1, %2</source>
        <translation>Channel %1, %2</translation>
    </message>
</context>
<context>
    <name>Layout</name>
    <message>
        <source>File:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>Memoria occupata:</source>
        <translation>Memory used:</translation>
    </message>
    <message>
        <source>Numero Wav files:</source>
        <translation>Wav files:</translation>
    </message>
    <message>
        <source>Test Wav</source>
        <translation>Test Wav</translation>
    </message>
    <message>
        <source>Formato:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Output Decice:</source>
        <translation>Output Device:</translation>
    </message>
    <message>
        <source>Drag and Drop</source>
        <translation>Drag and Drop</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>All ON</source>
        <translation>All ON</translation>
    </message>
    <message>
        <source>All OFF</source>
        <translation>All OFF</translation>
    </message>
    <message>
        <source>Tempo:</source>
        <translation>Tempo:</translation>
    </message>
    <message>
        <source>Durata:</source>
        <translation>Duration:</translation>
    </message>
    <message>
        <source>Show Tick</source>
        <translation>Show Tick</translation>
    </message>
    <message>
        <source>Vol</source>
        <translation>Vol</translation>
    </message>
    <message>
        <source>Pan</source>
        <translation>Pan</translation>
    </message>
    <message>
        <source>Solo</source>
        <translation>Solo</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>&lt;&lt; 60 sec.</source>
        <translation>&lt;&lt; 60 sec.</translation>
    </message>
    <message>
        <source>&lt;&lt; 30 sec.</source>
        <translation>&lt;&lt; 30 sec.</translation>
    </message>
    <message>
        <source>&lt;&lt; 10 sec.</source>
        <translation>&lt;&lt; 10 sec.</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>&gt;&gt; 10 sec.</source>
        <translation>&gt;&gt; 10 sec.</translation>
    </message>
    <message>
        <source>&gt;&gt; 30 sec.</source>
        <translation>&gt;&gt; 30 sec.</translation>
    </message>
    <message>
        <source>&gt;&gt; 60 sec.</source>
        <translation>&gt;&gt; 60 sec.</translation>
    </message>
</context>
<context>
    <name>MenuFrame</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>Apri...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>File recenti</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>Esci</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>&amp;Riproduzione</source>
        <translation>&amp;Playback</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Pausa / Riprendi</source>
        <translation>Pause / Resume</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Indietro 10 sec.</source>
        <translation>Back 10 sec.</translation>
    </message>
    <message>
        <source>Avanti 10 sec.</source>
        <translation>Forward 10 sec.</translation>
    </message>
    <message>
        <source>Indietro 30 sec.</source>
        <translation>Back 30 sec.</translation>
    </message>
    <message>
        <source>Avanti 30 sec.</source>
        <translation>Forward 30 sec.</translation>
    </message>
    <message>
        <source>Indietro 60 sec.</source>
        <translation>Back 60 sec.</translation>
    </message>
    <message>
        <source>Avanti 60 sec.</source>
        <translation>Forward 60 sec.</translation>
    </message>
    <message>
        <source>&amp;Suono</source>
        <translation>&amp;Sound</translation>
    </message>
    <message>
        <source>Tempo +5%</source>
        <translation>Tempo +5%</translation>
    </message>
    <message>
        <source>Tempo -5%</source>
        <translation>Tempo -5%</translation>
    </message>
    <message>
        <source>Tempo normale</source>
        <translation>Normal tempo</translation>
    </message>
    <message>
        <source>Trasponi su</source>
        <translation>Transpose up</translation>
    </message>
    <message>
        <source>Trasponi giù</source>
        <translation>Transpose down</translation>
    </message>
    <message>
        <source>Tonalità originale</source>
        <translation>Original key</translation>
    </message>
    <message>
        <source>Volume +</source>
        <translation>Volume +</translation>
    </message>
    <message>
        <source>Volume -</source>
        <translation>Volume -</translation>
    </message>
    <message>
        <source>&amp;Coda</source>
        <translation>&amp;Queue</translation>
    </message>
</context>
<context>
    <name>Spia</name>
    <message>
        <source>Channel %1 activity</source>
        <translation>Channel %1 activity</translation>
    </message>
    <message>
        <source>silent</source>
        <translation>silent</translation>
    </message>
    <message>
        <source>sounding</source>
        <translation>sounding</translation>
    </message>
    <message>
        <source>pitch bend</source>
        <translation>pitch bend</translation>
    </message>
    <message>
        <source>muted note</source>
        <translation>muted note</translation>
    </message>
</context>
<context>
    <name>TMainDialog</name>
    <message>
        <source>Midi Files (*.[mM][iI][dD] *.[mM][iI][dD][iI] *.[kK][aA][rR] *.[rR][mM][iI])</source>
        <translation>MIDI Files (*.[mM][iI][dD] *.[mM][iI][dD][iI] *.[kK][aA][rR] *.[rR][mM][iI])</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>All Files (*)</translation>
    </message>
    <message>
        <source>Drag and Drop disponibile</source>
        <translation>Drag and Drop available</translation>
    </message>
    <message>
        <source>Non posso cambiare il file: sto suonando. Premi Stop</source>
        <translation>Cannot change the file: playing. Press Stop</translation>
    </message>
    <message>
        <source>Devicio cambiato</source>
        <translation>Device changed</translation>
    </message>
    <message>
        <source>Errore molto grave!</source>
        <translation>Very serious error!</translation>
    </message>
    <message>
        <source>Non posso fare il drag and drop: sto suonando. Premi Stop</source>
        <translation>Cannot drag and drop: playing. Press Stop</translation>
    </message>
    <message>
        <source>Non posso caricare il file: sto suonando. Premi Stop</source>
        <translation>Cannot load the file: playing. Press Stop</translation>
    </message>
    <message>
        <source>Loading File %1</source>
        <translation>Loading File %1</translation>
    </message>
    <message>
        <source>Non posso cambiare l&apos;output: sto suonando. Premi Stop</source>
        <translation>Cannot change the output: playing. Press Stop</translation>
    </message>
    <message>
        <source>Passaggio da Speaker a Scheda: devi ricaricare</source>
        <translation>Switching from Speaker to Card: load the file again</translation>
    </message>
    <message>
        <source>Attenzione</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Passaggio da Scheda a Speaker: devi ricaricare</source>
        <translation>Switching from Card to Speaker: load the file again</translation>
    </message>
    <message>
        <source>Memoria occupata: 1 blocco</source>
        <translation>Memory used: 1 block</translation>
    </message>
    <message>
        <source>Memoria: %1 blocchi</source>
        <translation>Memory: %1 blocks</translation>
    </message>
    <message>
        <source>Numero Files Wav: %1</source>
        <translation>Wav files: %1</translation>
    </message>
    <message>
        <source>Formato: %1</source>
        <translation>Format: %1</translation>
    </message>
    <message>
        <source>Durata: %1</source>
        <translation>Duration: %1</translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>Non posso suonare: nessun file caricato</source>
        <translation>Cannot play: no file loaded</translation>
    </message>
    <message>
        <source>Sto già suonando</source>
        <translation>Already playing</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Drag and Drop disabilitato</source>
        <translation>Drag and Drop disabled</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Non posso fermare: nessun file caricato</source>
        <translation>Cannot stop: no file loaded</translation>
    </message>
    <message>
        <source>Non sto suonando</source>
        <translation>Not playing</translation>
    </message>
    <message>
        <source>Playing wav %1 (%2)</source>
        <translation>Playing wav %1 (%2)</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message>
        <source>Solo %1</source>
        <translation>Solo %1</translation>
    </message>
    <message>
        <source>Pan, channel %1</source>
        <translation>Pan, channel %1</translation>
    </message>
    <message>
        <source>Volume, channel %1</source>
        <translation>Volume, channel %1</translation>
    </message>
</context>
</TS>
