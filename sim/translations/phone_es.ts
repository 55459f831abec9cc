<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>HomeScreen</name>
    <message>
        <source>Main Menu</source>
        <translation>Menú principal</translation>
    </message>
</context>
<context>
    <name>PhoneJoystick</name>
    <message>
        <source>Joystick: arrows and Return</source>
        <translation>Joystick: flechas e Intro</translation>
    </message>
</context>
<context>
    <name>PhoneWindow</name>
    <message>
        <source>Velkor phone</source>
        <translation>Teléfono Velkor</translation>
    </message>
    <message>
        <source>Left soft key (F1)</source>
        <translation>Tecla de función izquierda (F1)</translation>
    </message>
    <message>
        <source>Right soft key (F2)</source>
        <translation>Tecla de función derecha (F2)</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Lateral</translation>
    </message>
    <message>
        <source>Side key: first key of the task manager&apos;s chord</source>
        <translation>Tecla lateral: primera tecla de la combinación del administrador de tareas</translation>
    </message>
    <message>
        <source>Hang up</source>
        <translation>Colgar</translation>
    </message>
    <message>
        <source>Hang up: second key of the task manager&apos;s chord</source>
        <translation>Colgar: segunda tecla de la combinación del administrador de tareas</translation>
    </message>
    <message>
        <source>Task manager</source>
        <translation>Administrador de tareas</translation>
    </message>
    <message>
        <source>Side then Hang up in one press (F12)</source>
        <translation>Lateral y luego Colgar en una sola pulsación (F12)</translation>
    </message>
    <message>
        <source>Chord: Side, then Hang up (F12)</source>
        <translation>Combinación: Lateral, luego Colgar (F12)</translation>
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
