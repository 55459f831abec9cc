<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>PxProcessMgr</name>
    <message>
        <source>Velkor</source>
        <translation>Velkor</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Return to Main Menu</source>
        <translation>Volver al menú principal</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menú</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>Velkor %1
Lists the running applications and tasks, and switches to, closes or kills them.
Report problems to the Velkor maintainers: https://velkor.invalid/issues</source>
        <translation>Velkor %1
Muestra las aplicaciones y tareas en ejecución, y permite cambiar a ellas, cerrarlas o forzar su cierre.
Informe de los problemas a los responsables de Velkor: https://velkor.invalid/issues</translation>
    </message>
    <message>
        <source>Windows Application</source>
        <translation>Aplicaciones</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Tareas</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconocido</translation>
    </message>
    <message>
        <source>Select Action:</source>
        <translation>Elegir acción:</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Cambiar a</translation>
    </message>
    <message>
        <source>Kill</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Force Kill</source>
        <translation>Forzar cierre</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended.</source>
        <translation>%1 (PID: %2) ha terminado.</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended; a new process now has that number and was left alone.</source>
        <translation>%1 (PID: %2) ha terminado; un proceso nuevo tiene ahora ese número y no se ha tocado.</translation>
    </message>
    <message>
        <source>Not done</source>
        <translation>No realizado</translation>
    </message>
    <message>
        <source>The main menu is not running, so Velkor stays.</source>
        <translation>El menú principal no se está ejecutando, así que Velkor se queda.</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>Actualizando…</translation>
    </message>
</context>
<context>
    <name>ZMessageDlg</name>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>ZSingleSelectDlg</name>
    <message>
        <source>Select</source>
        <translation>Elegir</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>ZSoftKey</name>
    <message>
        <source>Select</source>
        <translation>Elegir</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
</context>
</TS>
