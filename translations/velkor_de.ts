<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>PxProcessMgr</name>
    <message>
        <source>Velkor</source>
        <translation>Velkor</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Return to Main Menu</source>
        <translation>Zurück zum Hauptmenü</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menü</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Velkor %1
Lists the running applications and tasks, and switches to, closes or kills them.
Report problems to the Velkor maintainers: https://velkor.invalid/issues</source>
        <translation>Velkor %1
Zeigt die laufenden Anwendungen und Prozesse und wechselt zu ihnen, beendet sie oder erzwingt ihr Ende.
Probleme bitte an die Velkor-Entwickler melden: https://velkor.invalid/issues</translation>
    </message>
    <message>
        <source>Windows Application</source>
        <translation>Anwendungen</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Prozesse</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Select Action:</source>
        <translation>Aktion wählen:</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Wechseln</translation>
    </message>
    <message>
        <source>Kill</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Force Kill</source>
        <translation>Beenden erzwingen</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended.</source>
        <translation>%1 (PID: %2) ist beendet.</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended; a new process now has that number and was left alone.</source>
        <translation>%1 (PID: %2) ist beendet; ein neuer Prozess hat jetzt diese Nummer und wurde nicht angetastet.</translation>
    </message>
    <message>
        <source>Not done</source>
        <translation>Nicht ausgeführt</translation>
    </message>
    <message>
        <source>The main menu is not running, so Velkor stays.</source>
        <translation>Das Hauptmenü läuft nicht, daher bleibt Velkor geöffnet.</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>Wird aktualisiert…</translation>
    </message>
</context>
<context>
    <name>ZMessageDlg</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ZSingleSelectDlg</name>
    <message>
        <source>Select</source>
        <translation>Wählen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ZSoftKey</name>
    <message>
        <source>Select</source>
        <translation>Wählen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
</TS>
