<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>HomeScreen</name>
    <message>
        <source>Main Menu</source>
        <translation>Главное меню</translation>
    </message>
</context>
<context>
    <name>PhoneJoystick</name>
    <message>
        <source>Joystick: arrows and Return</source>
        <translation>Джойстик: стрелки и Enter</translation>
    </message>
</context>
<context>
    <name>PhoneWindow</name>
    <message>
        <source>Velkor phone</source>
        <translation>Телефон Velkor</translation>
    </message>
    <message>
        <source>Left soft key (F1)</source>
        <translation>Левая программная клавиша (F1)</translation>
    </message>
    <message>
        <source>Right soft key (F2)</source>
        <translation>Правая программная клавиша (F2)</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Боковая</translation>
    </message>
    <message>
        <source>Side key: first key of the task manager&apos;s chord</source>
        <translation>Боковая клавиша: первая клавиша сочетания диспетчера задач</translation>
    </message>
    <message>
        <source>Hang up</source>
        <translation>Отбой</translation>
    </message>
    <message>
        <source>Hang up: second key of the task manager&apos;s chord</source>
        <translation>Отбой: вторая клавиша сочетания диспетчера задач</translation>
    </message>
    <message>
        <source>Task manager</source>
        <translation>Диспетчер задач</translation>
    </message>
    <message>
        <source>Side then Hang up in one press (F12)</source>
        <translation>Боковая, затем Отбой одним нажатием (F12)</translation>
    </message>
    <message>
        <source>Chord: Side, then Hang up (F12)</source>
        <translation>Сочетание: Боковая, затем Отбой (F12)</translation>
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
