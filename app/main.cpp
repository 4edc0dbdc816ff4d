#include <QCoreApplication>
#include <QLocale>

#include "app/WertalMain.h"

int main(int argc, char** argv) {
    // Dates and numbers follow the user's locale; a bare "C" locale means a Polish office.
    if (QLocale::system().language() == QLocale::C) QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // A subcommand runs headless; without one the wizard opens.
    if (argc > 1 && argv[1][0] != '-') {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Wertal"));
        QCoreApplication::setOrganizationName(QStringLiteral("Wertal"));
        return wertal::app::runCommandLine(QCoreApplication::arguments().mid(1));
    }
    return wertal::app::runWizard(argc, argv);
}
