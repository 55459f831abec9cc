<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>HomeScreen</name>
    <message>
        <source>Main Menu</source>
        <translation>Hauptmenü</translation>
    </message>
</context>
<context>
    <name>PhoneJoystick</name>
    <message>
        <source>Joystick: arrows and Return</source>
        <translation>Joystick: Pfeiltasten und Eingabetaste</translation>
    </message>
</context>
<context>
    <name>PhoneWindow</name>
    <message>
        <source>Velkor phone</source>
        <translation>Velkor-Telefon</translation>
    </message>
    <message>
        <source>Left soft key (F1)</source>
        <translation>Linke Softtaste (F1)</translation>
    </message>
    <message>
        <source>Right soft key (F2)</source>
        <translation>Rechte Softtaste (F2)</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Seitentaste</translation>
    </message>
    <message>
        <source>Side key: first key of the task manager&apos;s chord</source>
        <translation>Seitentaste: erste Taste der Tastenkombination des Task-Managers</translation>
    </message>
    <message>
        <source>Hang up</source>
        <translation>Auflegen</translation>
    </message>
    <message>
        <source>Hang up: second key of the task manager&apos;s chord</source>
        <translation>Auflegen: zweite Taste der Tastenkombination des Task-Managers</translation>
    </message>
    <message>
        <source>Task manager</source>
        <translation>Task-Manager</translation>
    </message>
    <message>
        <source>Side then Hang up in one press (F12)</source>
        <translation>Seitentaste, dann Auflegen mit einem Druck (F12)</translation>
    </message>
    <message>
        <source>Chord: Side, then Hang up (F12)</source>
        <translation>Kombination: Seitentaste, dann Auflegen (F12)</translation>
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
