<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>HomeScreen</name>
    <message>
        <source>Main Menu</source>
        <translation>主菜单</translation>
    </message>
</context>
<context>
    <name>PhoneJoystick</name>
    <message>
        <source>Joystick: arrows and Return</source>
        <translation>摇杆：方向键和回车键</translation>
    </message>
</context>
<context>
    <name>PhoneWindow</name>
    <message>
        <source>Velkor phone</source>
        <translation>Velkor 手机</translation>
    </message>
    <message>
        <source>Left soft key (F1)</source>
        <translation>左软键 (F1)</translation>
    </message>
    <message>
        <source>Right soft key (F2)</source>
        <translation>右软键 (F2)</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>侧键</translation>
    </message>
    <message>
        <source>Side key: first key of the task manager&apos;s chord</source>
        <translation>侧键：任务管理器组合键的第一个键</translation>
    </message>
    <message>
        <source>Hang up</source>
        <translation>挂断</translation>
    </message>
    <message>
        <source>Hang up: second key of the task manager&apos;s chord</source>
        <translation>挂断：任务管理器组合键的第二个键</translation>
    </message>
    <message>
        <source>Task manager</source>
        <translation>任务管理器</translation>
    </message>
    <message>
        <source>Side then Hang up in one press (F12)</source>
        <translation>一次按下侧键和挂断 (F12)</translation>
    </message>
    <message>
        <source>Chord: Side, then Hang up (F12)</source>
        <translation>组合键：侧键，然后挂断 (F12)</translation>
    </message>
</context>
<context>
    <name>SampleWindow</name>
    <message>
        <source>PID %1</source>
        <translation>进程号 %1</translation>
    </message>
</context>
</TS>
