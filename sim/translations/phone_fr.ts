<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>HomeScreen</name>
    <message>
        <source>Main Menu</source>
        <translation>Menu principal</translation>
    </message>
</context>
<context>
    <name>PhoneJoystick</name>
    <message>
        <source>Joystick: arrows and Return</source>
        <translation>Joystick : flèches et Entrée</translation>
    </message>
</context>
<context>
    <name>PhoneWindow</name>
    <message>
        <source>Velkor phone</source>
        <translation>Téléphone Velkor</translation>
    </message>
    <message>
        <source>Left soft key (F1)</source>
        <translation>Touche contextuelle gauche (F1)</translation>
    </message>
    <message>
        <source>Right soft key (F2)</source>
        <translation>Touche contextuelle droite (F2)</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Latérale</translation>
    </message>
    <message>
        <source>Side key: first key of the task manager&apos;s chord</source>
        <translation>Touche latérale : première touche de la combinaison du gestionnaire de tâches</translation>
    </message>
    <message>
        <source>Hang up</source>
        <translation>Raccrocher</translation>
    </message>
    <message>
        <source>Hang up: second key of the task manager&apos;s chord</source>
        <translation>Raccrocher : deuxième touche de la combinaison du gestionnaire de tâches</translation>
    </message>
    <message>
        <source>Task manager</source>
        <translation>Gestionnaire de tâches</translation>
    </message>
    <message>
        <source>Side then Hang up in one press (F12)</source>
        <translation>Latérale puis Raccrocher en une seule pression (F12)</translation>
    </message>
    <message>
        <source>Chord: Side, then Hang up (F12)</source>
        <translation>Combinaison : Latérale, puis Raccrocher (F12)</translation>
    </message>
</context>
<context>
    <name>SampleWindow</name>
    <message>
        <source>PID %1</source>
        <translation>PID %1</translation>
    </message>
</context>
</TS>
