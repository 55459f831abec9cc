<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>PxProcessMgr</name>
    <message>
        <source>Velkor</source>
        <translation>Velkor</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Return to Main Menu</source>
        <translation>В главное меню</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Меню</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Скрыть</translation>
    </message>
    <message>
        <source>Velkor %1
Lists the running applications and tasks, and switches to, closes or kills them.
Report problems to the Velkor maintainers: https://velkor.invalid/issues</source>
        <translation>Velkor %1
Показывает запущенные приложения и задачи, переключается на них, закрывает их или завершает принудительно.
О проблемах сообщайте разработчикам Velkor: https://velkor.invalid/issues</translation>
    </message>
    <message>
        <source>Windows Application</source>
        <translation>Приложения</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Задачи</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
    <message>
        <source>Select Action:</source>
        <translation>Выберите действие:</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Перейти</translation>
    </message>
    <message>
        <source>Kill</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Force Kill</source>
        <translation>Закрыть принудительно</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended.</source>
        <translation>%1 (PID: %2) уже завершён.</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended; a new process now has that number and was left alone.</source>
        <translation>%1 (PID: %2) уже завершён; этот номер теперь у нового процесса, его не тронули.</translation>
    </message>
    <message>
        <source>Not done</source>
        <translation>Не выполнено</translation>
    </message>
    <message>
        <source>The main menu is not running, so Velkor stays.</source>
        <translation>Главное меню не запущено, поэтому Velkor остаётся на экране.</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>Обновление…</translation>
    </message>
</context>
<context>
    <name>ZMessageDlg</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>ZSingleSelectDlg</name>
    <message>
        <source>Select</source>
        <translation>Выбрать</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>ZSoftKey</name>
    <message>
        <source>Select</source>
        <translation>Выбрать</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
</context>
</TS>
