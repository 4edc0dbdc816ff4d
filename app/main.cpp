#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QProcessEnvironment>
#include <cstring>
#include <memory>

#include "app/HeadlessRun.h"
#include "app/ProgramEntry.h"
#include "app/WizardStart.h"
#include "config/Interruption.h"
#include "data/FirebirdClient.h"
#include "platform/Console.h"
#include "platform/Signals.h"

int main(int argc, char** argv) {
    // Dates and numbers are Polish whatever the system's locale: the program speaks Polish.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    wertal::platform::consoleUsesUtf8();
    // A subcommand runs headless; without one the wizard opens.
    if (argc > 1 && argv[1][0] != '-') {
        // SIGTERM and SIGINT: before anything is written the program ends at once (the database
        // client shut down first); once an export or restore writes, that work stops where
        // nothing is half done, or finishes what it committed. Installed first thing, before any
        // database opens.
        wertal::installInterruptionHandlers();
        wertal::receiveInterruptionsOnOwnThread();
        wertal::endAtOnceWhileNothingIsWritten(wertal::data::stopFirebirdClientForExit,
                                               wertal::app::stopMessage(QString::fromLocal8Bit(argv[1])));
        // Laying out the printed report needs fonts, so a PDF is made with an off-screen GUI.
        bool pdf = false;
        for (int i = 1; i < argc; ++i) pdf = pdf || std::strncmp(argv[i], "--pdf", 5) == 0;
        if (pdf && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        std::unique_ptr<QCoreApplication> app =
            pdf ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Wertal"));
        QCoreApplication::setOrganizationName(QStringLiteral("Wertal"));
        const int rc = wertal::app::runCommandLine(QCoreApplication::arguments().mid(1));
        wertal::finishWithoutStopping();
        wertal::data::shutDownFirebirdClient();
        return rc;
    }
    // The wizard's words are checked, and a display looked for, before Qt touches any window
    // system: Qt aborts when none can start.
    QStringList words;
    for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
    if (const int rc = wertal::app::checkWizardArguments(words); rc >= 0) return rc;
    if (!wertal::app::displayFound(QProcessEnvironment::systemEnvironment())) {
        wertal::app::err() << wertal::app::noDisplayMessage() << Qt::endl;
        return 1;
    }
    wertal::platform::closeOwnConsoleWindow();
    wertal::app::catchTerminationSignals();
    wertal::app::guardWindowSystemStart(wertal::app::noDisplayMessage());
    const int rc = wertal::app::runWizard(argc, argv);
    wertal::platform::ignoreTerminationSignals();
    wertal::data::shutDownFirebirdClient();
    return rc;
}
