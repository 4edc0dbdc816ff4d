// Writes the .xlsx workbook of the rows `wertal check` shows, for scripts/capture-outputs.sh:
// the program writes a workbook only from the wizard's preview, which a script cannot drive.
// Usage: wertal_capture_xlsx FILE [the options of `wertal check`]
#include <QCoreApplication>
#include <QLocale>

#include "app/HeadlessRun.h"
#include "report/ReportData.h"
#include "config/Settings.h"

using namespace wertal;
using namespace wertal::app;

int main(int argc, char** argv) {
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    QCoreApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wertal"));
    QCoreApplication::setOrganizationName(QStringLiteral("Wertal"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        err() << "wertal_capture_xlsx PLIK [opcje polecenia check]" << Qt::endl;
        return 2;
    }
    const QString file = args.takeFirst();
    ParsedArguments parsed;
    int exitCode = 0;
    if (!parseCommandArguments(QStringList{QStringLiteral("check")} + args, parsed, exitCode)) return exitCode;
    Selection sel;
    if (const int rc = parseSelection(parsed, sel)) return rc;
    ConsoleUserInterface ui;
    CheckSession session(ui, Settings::load());
    QStringList summary;
    if (const int rc = runToCheckPage(session, sel, summary)) return rc;
    try {
        report::writeComparisonXlsx(session.shownRows(), session.showingUnitComparison(), file);
    } catch (const std::exception& e) {
        err() << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}
