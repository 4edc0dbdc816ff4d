#include <QCoreApplication>

#include "app/WertalMain.h"

int main(int argc, char** argv) {
    // A subcommand runs headless; without one the wizard opens.
    if (argc > 1 && argv[1][0] != '-') {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Wertal"));
        QCoreApplication::setOrganizationName(QStringLiteral("Wertal"));
        return wertal::app::runCommandLine(QCoreApplication::arguments().mid(1));
    }
    return wertal::app::runWizard(argc, argv);
}
