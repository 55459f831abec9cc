<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>PxProcessMgr</name>
    <message>
        <source>Velkor</source>
        <translation>Velkor</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>Return to Main Menu</source>
        <translation>Voltar ao menu principal</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Sobre</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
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
Mostra os aplicativos e tarefas em execução e permite alternar para eles, fechá-los ou forçar sua parada.
Informe problemas aos mantenedores do Velkor: https://velkor.invalid/issues</translation>
    </message>
    <message>
        <source>Windows Application</source>
        <translation>Aplicativos</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Tarefas</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconhecido</translation>
    </message>
    <message>
        <source>Select Action:</source>
        <translation>Escolha uma ação:</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Alternar</translation>
    </message>
    <message>
        <source>Kill</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Force Kill</source>
        <translation>Forçar parada</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended.</source>
        <translation>%1 (PID: %2) foi encerrado.</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended; a new process now has that number and was left alone.</source>
        <translation>%1 (PID: %2) foi encerrado; um novo processo agora tem esse número e não foi tocado.</translation>
    </message>
    <message>
        <source>Not done</source>
        <translation>Não realizado</translation>
    </message>
    <message>
        <source>The main menu is not running, so Velkor stays.</source>
        <translation>O menu principal não está em execução, então o Velkor continua aberto.</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>Atualizando…</translation>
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
        <translation>Escolher</translation>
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
        <translation>Escolher</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
</context>
</TS>
