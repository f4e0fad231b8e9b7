#include "updater/LangStrings.h"

#include <map>

namespace {

const std::map<int, const char*>& Table()
{
    static const std::map<int, const char*> table = {
        {1000, "A more recent version of Vorlando is available - do you want to run the update now?"},
        {1001, "Download-Size :"},
        {1002, "Updated will be carried out."},
        {1003, "In order to run the update, please close the following applications:"},
        {1004, "Retry"},
        {1005, "Abort"},
        {1006, "Finish"},
        {1007, "Update"},
        {1008, "The installation has been completed successfully."},
        {1009, "An error occurred during the installation."},
        {1010, "Downloading"},
        {1011, "Extracting"},
        {1012, "Unregistering"},
        {1013, "Copying"},
        {1014, "Registering"},
        {1015, "Creating links of"},
        {1016, "Deletion of temporary files..."},
        {1017, "Vorlando has been uninstalled sucessfully."},
        {1018, "An error occured during Vorlando\u00b4s uninstall process."},
        {1019, "Deleting"},
        {1020, "Please exit the following applications to uninstall Vorlando:"},
        {1022, "Are you sure you want to uninstall Vorlando?"},
        {1023, "Removing obsolete files."},
        {1024, "The TSP component could not be installed. Please log in as an Administrator, or let your system "
               "administrator install the software."},
        {1025, "The TSP component could not be uninstalled. Please log in as an Administrator, or let your system "
               "administrator uninstall the software."},
        {1026, "Installation notice"},

        {1500, "Ihr Vorlando ist nicht aktuell. Soll ein Update durchgeführt werden?\nDazu muß Ihr Vorlando "
               "kurzfristig beendet werden."},
        {1501, "Downloadgröße :"},
        {1502, "Update wird durchgeführt."},
        {1503, "Um das Update durchführen zu können, schließen Sie bitte folgende Anwendungen:"},
        {1504, "Wiederholen"},
        {1505, "Abbrechen"},
        {1506, "Beenden"},
        {1507, "Update"},
        {1508, "Die Installation wurde erfolgreich beendet."},
        {1509, "Es sind Fehler während der Installation aufgetreten."},
        {1510, "Download von"},
        {1511, "Entpacken von"},
        {1512, "Deregistrieren von"},
        {1513, "Kopieren von"},
        {1514, "Registrieren von"},
        {1515, "Verknüpfungen erstellen von"},
        {1516, "Löschen temporärer Dateien..."},
        {1517, "Der Vorlando wurde fehlerfrei deinstalliert."},
        {1518, "Beim Deinstallieren von Vorlando sind Fehler aufgetreten."},
        {1519, "Löschen von"},
        {1520, "Um den Vorlando zu deinstallieren, schließen Sie bitte folgende Anwendungen:"},
        {1522, "Sind Sie sicher, dass Sie den Vorlando entfernen möchten?"},
        {1523, "Löschen nicht mehr benötigter Dateien."},
        {1524, "Die Komponente TSP konnte nicht installiert werden. Bitte melden Sie sich als Administrator an oder "
               "lassen Sie die Software durch Ihren Systemverwalter installieren."},
        {1525, "Die Komponente TSP konnte nicht deinstalliert werden. Bitte melden Sie sich als Administrator an "
               "oder lassen Sie die Software durch Ihren Systemverwalter deinstallieren."},
        {1526, "Installationshinweis"},

        {2000, "Votre version de Vorlando est dépassée. Souhaitez-vous la mettre à jour ?"},
        {2001, "Taille du téléchargement :"},
        {2002, "Mise à jour en cours."},
        {2003, "Afin de permettre la mise à jour, merci de fermer les applications suivantes:"},
        {2004, "Répéter"},
        {2005, "Annuler"},
        {2006, "Terminer"},
        {2007, "Mise à jour"},
        {2008, "L'installation a été effectuée correctement."},
        {2009, "Des erreurs se sont produites durant l'installation."},
        {2010, "Téléchargement de"},
        {2011, "Décompression de"},
        {2012, "Désinscription de"},
        {2013, "Copie de"},
        {2014, "Inscription de"},
        {2015, "Établir les connexions de"},
        {2016, "Effacement de fichiers temporaires..."},
        {2017, "Vorlando a été désinstallé correctement."},
        {2018, "Des erreurs se sont produites lors de la désinstallation de Vorlando."},
        {2019, "Effacement de"},
        {2020, "Pour désinstaller Vorlando, veuillez fermer les applications suivantes:"},
        {2021, "Vorlando AutoUpdater"},
        {2022, "Êtes-vous sûr de vouloir fermer Vorlando ?"},
        {2023, "Effacer les fichiers obsolètes."},
        {2024, "Le composant TSP n'a pas pu être installé. Veuillez vous connecter en tant qu'administrateur ou "
               "faire installer le logiciel par votre administrateur système."},
        {2025, "Le composant TSP n'a pas pu être désinstallé. Veuillez vous connecter en tant qu'administrateur ou "
               "faire désinstaller le logiciel par votre administrateur système."},
        {2026, "Remarque concernant l\u00b4installation"},

        {2027, "Alle Vorlando Prozesse werden jetzt beendet."},
        {2527, "Alle Vorlando Prozesse werden jetzt beendet."},
        {3027, "Alle Vorlando Prozesse werden jetzt beendet."},
    };
    return table;
}

}  // namespace

std::string LoadString(int id)
{
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : it->second;
}

std::string LoadLangString(int baseId, int language)
{
    if (language == kLangGerman)
        return LoadString(baseId + 500);
    if (language == kLangFrench)
        return LoadString(baseId + 1000);
    return LoadString(baseId);
}
