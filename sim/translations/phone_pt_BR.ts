<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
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
        <translation>Joystick: setas e Enter</translation>
    </message>
</context>
<context>
    <name>PhoneWindow</name>
    <message>
        <source>Velkor phone</source>
        <translation>Telefone Velkor</translation>
    </message>
    <message>
        <source>Left soft key (F1)</source>
        <translation>Tecla de função esquerda (F1)</translation>
    </message>
    <message>
        <source>Right soft key (F2)</source>
        <translation>Tecla de função direita (F2)</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Lateral</translation>
    </message>
    <message>
        <source>Side key: first key of the task manager&apos;s chord</source>
        <translation>Tecla lateral: primeira tecla da combinação do gerenciador de tarefas</translation>
    </message>
    <message>
        <source>Hang up</source>
        <translation>Desligar</translation>
    </message>
    <message>
        <source>Hang up: second key of the task manager&apos;s chord</source>
        <translation>Desligar: segunda tecla da combinação do gerenciador de tarefas</translation>
    </message>
    <message>
        <source>Task manager</source>
        <translation>Gerenciador de tarefas</translation>
    </message>
    <message>
        <source>Side then Hang up in one press (F12)</source>
        <translation>Lateral e depois Desligar em um só toque (F12)</translation>
    </message>
    <message>
        <source>Chord: Side, then Hang up (F12)</source>
        <translation>Combinação: Lateral, depois Desligar (F12)</translation>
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
