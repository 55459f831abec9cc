<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>PxProcessMgr</name>
    <message>
        <source>Velkor</source>
        <translation>Velkor</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>Return to Main Menu</source>
        <translation>Retour au menu principal</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Masquer</translation>
    </message>
    <message>
        <source>Velkor %1
Lists the running applications and tasks, and switches to, closes or kills them.
Report problems to the Velkor maintainers: https://velkor.invalid/issues</source>
        <translation>Velkor %1
Affiche les applications et les tâches en cours, et permet de basculer vers elles, de les fermer ou d’en forcer l’arrêt.
Signalez les problèmes aux responsables de Velkor&#xa0;: https://velkor.invalid/issues</translation>
    </message>
    <message>
        <source>Windows Application</source>
        <translation>Applications</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Tâches</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>Select Action:</source>
        <translation>Choisir une action&#xa0;:</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Basculer</translation>
    </message>
    <message>
        <source>Kill</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Force Kill</source>
        <translation>Forcer l’arrêt</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended.</source>
        <translation>%1 (PID : %2) s’est terminé.</translation>
    </message>
    <message>
        <source>%1 (PID: %2) has ended; a new process now has that number and was left alone.</source>
        <translation>%1 (PID : %2) s’est terminé ; un nouveau processus a maintenant ce numéro et n’a pas été touché.</translation>
    </message>
    <message>
        <source>Not done</source>
        <translation>Non effectué</translation>
    </message>
    <message>
        <source>The main menu is not running, so Velkor stays.</source>
        <translation>Le menu principal ne fonctionne pas, Velkor reste donc affiché.</translation>
    </message>
    <message>
        <source>Refreshing…</source>
        <translation>Actualisation…</translation>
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
        <translation>Choisir</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>ZSoftKey</name>
    <message>
        <source>Select</source>
        <translation>Choisir</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
</context>
</TS>
