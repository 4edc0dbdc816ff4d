#include <QDir>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <cstdio>

#include "app/HeadlessRun.h"
#include "app/WertalMain.h"
#include "export/ExportCommand.h"
#include "report/ReportPdf.h"
#include "compare/ComparisonRows.h"
#include "domain/zWertal_Utils.h"
#include "config/Settings.h"
#include "config/WindowsPaths.h"
#include "data/dmWertalMain.h"
#include "data/paradox/paradox.h"
#include "demo/DemoInstallation.h"

namespace wertal::app {
namespace {

int usage() {
    err() << "Użycie:\n"
             "  wertal                                   kreator porównania planu ze sprawozdaniami\n"
             "  wertal context [--windir KATALOG]        kontekst pracy (JST, rok, okres) po uruchomieniu\n"
             "  wertal check [--windir KATALOG] [--year RRRR] [--period KOD] [--method jst|units]\n"
             "               [--unit-types KOD,...] [--reports IDSPRAW,...] [--units ID_JBPlan,...]\n"
             "               [--show equal,different,no-plan,no-report] [--csv PLIK] [--pdf PLIK]\n"
             "                                           porównanie planu ze sprawozdaniami bez okien\n"
             "  wertal demo KATALOG [--reporting paradox|firebird] [--size small|large|capital]\n"
             "                                           instalacja demonstracyjna w KATALOGU\n"
             "  wertal table PLIK [--password HASŁO] [--check]\n"
             "                                           pola i wiersze tabeli Paradox (CSV), kontrola spójności\n";
    return 2;
}

int runContext(const QStringList& args) {
    setCommandLineWindowsDir(optionValue(args, QStringLiteral("--windir")));
    ConsoleUserInterface ui;
    TdtmWertalMain dm(ui, Settings::load());
    if (dm.DataModuleCreate() != TdtmWertalMain::Startup::Ready) return 1;
    const auto& m = dm.memMain;
    out() << "JST: " << m.text(QStringLiteral("NAZWA")) << '\n'
          << "Kod GUS: " << m.text(QStringLiteral("WK")) << ' ' << m.text(QStringLiteral("PK")) << ' '
          << m.text(QStringLiteral("GK")) << ' ' << m.text(QStringLiteral("GT")) << ' ' << m.text(QStringLiteral("PT")) << '\n'
          << "Typ: " << m.text(QStringLiteral("TYP")) << '\n'
          << "REGON: " << m.text(QStringLiteral("REGON")) << '\n'
          << "Rok budżetowy: " << m.text(QStringLiteral("RokFull")) << '\n'
          << "Okres: " << m.text(QStringLiteral("OKRES")) << " (" << dm.qrOkresD.text(QStringLiteral("OkresTekst")) << ")\n";
    out().flush();
    return 0;
}

int runCheck(const QStringList& args) {
    Selection sel;
    if (int rc = parseSelection(args, {QStringLiteral("--csv"), QStringLiteral("--pdf")}, {}, sel)) return rc;
    ConsoleUserInterface ui;
    TdtmWertalMain dm(ui, Settings::load());
    QStringList summary;
    const int rc = runToCheckPage(dm, sel, summary);
    for (const QString& line : summary) out() << line << '\n';
    out().flush();
    if (rc != 0) return rc;
    try {
        const bool perUnit = dm.ShowingUnitComparison;
        QVector<ComparisonRow> rows = shownRows(perUnit ? dm.kbmPorownanieD_JB : dm.kbmPorownanieD, QStringLiteral("DOCHODY"), perUnit);
        rows += shownRows(perUnit ? dm.kbmPorownanieW_JB : dm.kbmPorownanieW, QStringLiteral("WYDATKI"), perUnit);
        out() << "---\n";
        const auto amount = [](const std::optional<Decimal>& d) { return d ? d->toDisplay() : QString(); };
        for (const ComparisonRow& r : rows)
            out() << QStringList{r.section, r.unitId ? QString::number(*r.unitId) : QString(), r.unitName, r.dzial, r.rozdzial, r.par,
                                 r.par4, amount(r.plan), amount(r.value), r.difference.toDisplay(), classCaption(r.cls)}
                         .join(QLatin1Char(';'))
                  << '\n';
        out().flush();
        const QString csv = optionValue(args, QStringLiteral("--csv"));
        if (!csv.isEmpty()) {
            QSaveFile f(csv);
            if (!f.open(QIODevice::WriteOnly) || f.write(comparisonCsv(rows, perUnit).toUtf8()) < 0 || !f.commit()) {
                err() << QStringLiteral("Nie można zapisać pliku %1: %2").arg(csv, f.errorString()) << Qt::endl;
                return 1;
            }
        }
        const QString pdf = optionValue(args, QStringLiteral("--pdf"));
        if (!pdf.isEmpty()) report::writeComparisonPdf(dm, pdf);
    } catch (const std::exception& e) {
        err() << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}

int runDemo(const QStringList& args) {
    if (args.size() < 2 || args[1].startsWith(QLatin1Char('-'))) return usage();
    demo::Options o;
    o.dir = args[1];
    const QString reporting = optionValue(args, QStringLiteral("--reporting"));
    if (reporting.isEmpty() || reporting == QLatin1String("paradox")) o.reporting = demo::ReportingKind::Paradox;
    else if (reporting == QLatin1String("firebird")) o.reporting = demo::ReportingKind::Firebird;
    else return usage();
    const QString size = optionValue(args, QStringLiteral("--size"));
    if (size == QLatin1String("large")) o.large = true;
    else if (size == QLatin1String("capital")) o.large = o.capital = true;
    else if (!size.isEmpty() && size != QLatin1String("small")) return usage();
    const Settings s = Settings::load();
    o.sessionPassword = s.sessionPassword();
    o.adminUser = s.adminUser();
    o.adminPassword = s.adminPassword();
    try {
        demo::writeDemoInstallation(o);
    } catch (const std::exception& e) {
        err() << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    out() << "Instalacja demonstracyjna zapisana w " << QDir(o.dir).absolutePath() << "\n"
          << "Katalog Windows: " << demo::windowsDirOf(o.dir) << "\n";
    out().flush();
    return 0;
}

}  // namespace

int runCommandLine(const QStringList& args) {
    if (args.isEmpty()) return usage();
    const QString cmd = args[0];
    if (cmd == QLatin1String("context")) return runContext(args);
    if (cmd == QLatin1String("demo")) return runDemo(args);
    if (cmd == QLatin1String("check")) return runCheck(args);
    if (cmd == QLatin1String("export")) return exporting::runExportCommand(args);
    if (cmd == QLatin1String("table")) {
        int rc = paradox::runTableCommand(args.mid(1), out(), err());
        out().flush();
        err().flush();
        return rc;
    }
    return usage();
}

}  // namespace wertal::app
