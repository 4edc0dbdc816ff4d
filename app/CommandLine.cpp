#include <QDir>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <cstdio>

#include "app/WertalMain.h"
#include "compare/ComparisonRows.h"
#include "domain/zWertal_Utils.h"
#include "config/Settings.h"
#include "config/WindowsPaths.h"
#include "data/dmWertalMain.h"
#include "data/paradox/paradox.h"
#include "demo/DemoInstallation.h"

namespace wertal::app {
namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Messages of the data module go to standard error, one per line.
class ConsoleUserInterface : public UserInterface {
public:
    void showMessage(const QString& text) override { err() << text << Qt::endl; }
    void showError(const QString& text) override { err() << text << Qt::endl; }
    void showInfo(const QString& text) override { err() << text << Qt::endl; }
};

QString optionValue(const QStringList& args, const QString& name) {
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) return args[i + 1];
        if (args[i].startsWith(name + QLatin1Char('='))) return args[i].mid(name.size() + 1);
    }
    return {};
}

int usage() {
    err() << "Użycie:\n"
             "  wertal                                   kreator porównania planu ze sprawozdaniami\n"
             "  wertal context [--windir KATALOG]        kontekst pracy (JST, rok, okres) po uruchomieniu\n"
             "  wertal check [--windir KATALOG] [--year RRRR] [--period KOD] [--method jst|units]\n"
             "               [--unit-types KOD,...] [--reports IDSPRAW,...] [--units ID_JBPlan,...]\n"
             "               [--show equal,different,no-plan,no-report] [--csv PLIK]\n"
             "                                           porównanie planu ze sprawozdaniami bez okien\n"
             "  wertal demo KATALOG [--reporting firebird|paradox]\n"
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

// Whole numbers of a comma-separated option; nullopt when one is not a number.
std::optional<QSet<int>> idList(const QString& text) {
    QSet<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
        out.insert(v);
    }
    return out;
}

int badArgument(const QString& text) {
    err() << text << Qt::endl;
    return 2;
}

int runCheck(const QStringList& args) {
    static const QStringList known = {QStringLiteral("--windir"), QStringLiteral("--year"), QStringLiteral("--period"),
                                      QStringLiteral("--method"), QStringLiteral("--unit-types"), QStringLiteral("--reports"),
                                      QStringLiteral("--units"), QStringLiteral("--show"), QStringLiteral("--csv")};
    for (int i = 1; i < args.size(); ++i) {
        const QString name = args[i].section(QLatin1Char('='), 0, 0);
        if (!known.contains(name)) return badArgument(QStringLiteral("Nieznana opcja: %1").arg(args[i]));
        if (!args[i].contains(QLatin1Char('='))) ++i;
    }
    const QString method = optionValue(args, QStringLiteral("--method"));
    if (!method.isEmpty() && method != QLatin1String("jst") && method != QLatin1String("units"))
        return badArgument(QStringLiteral("Nieznana metoda porównania: %1 (jst albo units)").arg(method));
    const auto reports = idList(optionValue(args, QStringLiteral("--reports")));
    if (!reports) return badArgument(QStringLiteral("Identyfikatory sprawozdań muszą być liczbami: %1").arg(optionValue(args, QStringLiteral("--reports"))));
    const auto units = idList(optionValue(args, QStringLiteral("--units")));
    if (!units) return badArgument(QStringLiteral("Identyfikatory jednostek muszą być liczbami: %1").arg(optionValue(args, QStringLiteral("--units"))));
    const QString show = optionValue(args, QStringLiteral("--show"));
    bool showEqual = show.isEmpty(), showDifferent = show.isEmpty(), showNoPlan = show.isEmpty(), showNoReport = show.isEmpty();
    for (const QString& c : show.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (c == QLatin1String("equal")) showEqual = true;
        else if (c == QLatin1String("different")) showDifferent = true;
        else if (c == QLatin1String("no-plan")) showNoPlan = true;
        else if (c == QLatin1String("no-report")) showNoReport = true;
        else return badArgument(QStringLiteral("Nieznana klasa pozycji: %1").arg(c));
    }

    setCommandLineWindowsDir(optionValue(args, QStringLiteral("--windir")));
    ConsoleUserInterface ui;
    TdtmWertalMain dm(ui, Settings::load());
    if (dm.DataModuleCreate() != TdtmWertalMain::Startup::Ready) return 1;
    try {
        const QString year = optionValue(args, QStringLiteral("--year"));
        if (!year.isEmpty()) {
            const QString rok = year.size() == 4 && year.startsWith(QLatin1String("20")) ? year.mid(2) : QString();
            if (rok.isEmpty() || dm.qrRok.lookup(QStringLiteral("ROK"), {rok}, QStringLiteral("ROK")).isNull())
                return badArgument(QStringLiteral("Nieznany rok budżetowy: %1").arg(year));
            dm.ChooseYear(rok);
        }
        const QString period = optionValue(args, QStringLiteral("--period"));
        if (!period.isEmpty()) {
            QString opZam;
            for (int i = 0; i < dm.qrOkresD.visibleCount() && opZam.isEmpty(); ++i) {
                const auto v = [&](const char* f) { return dm.qrOkresD.valueAt(i, dm.qrOkresD.fieldIndex(QString::fromLatin1(f))); };
                if (PeriodLetter(v("Okres").toString(), v("Okres2").toInt()) == period) opZam = v("OpZam").toString();
            }
            if (opZam.isEmpty())
                return badArgument(QStringLiteral("Nieznany okres %1 w roku %2").arg(period, dm.memMain.text(QStringLiteral("RokFull"))));
            dm.ChoosePeriod(opZam);
        }
        const QStringList types = optionValue(args, QStringLiteral("--unit-types")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& t : types) {
            int row = -1;
            for (int i = 0; i < dm.qryS_JB_TYPY.visibleCount() && row < 0; ++i)
                if (dm.qryS_JB_TYPY.valueAt(i, dm.qryS_JB_TYPY.fieldIndex(QStringLiteral("TYP_JB"))).toString() == t) row = i;
            if (row < 0) return badArgument(QStringLiteral("Nieznany typ jednostki: %1").arg(t));
            dm.ToggleUnitType(row);
        }

        dm.JvWizardWelcomePage1NextButtonClick(method != QLatin1String("units"));
        if (dm.CompareByJst) {
            dm.FillReportSelection();
            for (dm.memSelectSpraw.first(); !dm.memSelectSpraw.eof(); dm.memSelectSpraw.next()) {
                if (reports->isEmpty() || reports->contains(dm.memSelectSpraw.integer(QStringLiteral("IDSPRAW")))) continue;
                dm.memSelectSpraw.edit();
                dm.memSelectSpraw.setValue(QStringLiteral("SELEKCJA"), false);
                dm.memSelectSpraw.post();
            }
        } else {
            for (dm.kbmMapowanieJB.first(); !dm.kbmMapowanieJB.eof(); dm.kbmMapowanieJB.next()) {
                if (units->isEmpty() || units->contains(dm.kbmMapowanieJB.integer(QStringLiteral("ID_JBPlan")))) continue;
                dm.kbmMapowanieJB.edit();
                dm.kbmMapowanieJB.setValue(QStringLiteral("WybraneJB"), false);
                dm.kbmMapowanieJB.post();
            }
            dm.BuildUnitReportSelection();
            for (dm.memSelectSprawJB.first(); !dm.memSelectSprawJB.eof(); dm.memSelectSprawJB.next()) {
                if (reports->isEmpty() || reports->contains(dm.memSelectSprawJB.integer(QStringLiteral("IDSPRAW")))) continue;
                dm.memSelectSprawJB.edit();
                dm.memSelectSprawJB.setValue(QStringLiteral("SELEKCJA"), false);
                dm.memSelectSprawJB.post();
            }
        }

        dm.JvWizardInteriorPage4EnterPage();
        QStringList summary;
        const bool canGoOn = dm.BuildCheckSummary(summary);
        for (const QString& line : summary) out() << line << '\n';
        out().flush();
        if (!canGoOn) return 3;

        dm.ShowEqual = showEqual;
        dm.ShowDifferent = showDifferent;
        dm.ShowNoPlan = showNoPlan;
        dm.ShowNoReport = showNoReport;
        dm.SetComparisonFilters(true);
        const bool perUnit = dm.ShowingUnitComparison;
        QVector<ComparisonRow> rows = shownRows(perUnit ? dm.kbmPorownanieD_JB : dm.kbmPorownanieD, QStringLiteral("DOCHODY"), perUnit);
        rows += shownRows(perUnit ? dm.kbmPorownanieW_JB : dm.kbmPorownanieW, QStringLiteral("WYDATKI"), perUnit);
        out() << "---\n";
        for (const ComparisonRow& r : rows) {
            const auto amount = [](const std::optional<Decimal>& d) { return d ? d->toDisplay() : QString(); };
            out() << QStringList{r.section, r.unitId ? QString::number(*r.unitId) : QString(), r.unitName, r.dzial, r.rozdzial, r.par,
                                 r.par4, amount(r.plan), amount(r.value), r.difference.toDisplay(), classCaption(r.cls)}
                         .join(QLatin1Char(';'))
                  << '\n';
        }
        out().flush();
        const QString csv = optionValue(args, QStringLiteral("--csv"));
        if (!csv.isEmpty()) {
            QSaveFile f(csv);
            if (!f.open(QIODevice::WriteOnly) || f.write(comparisonCsv(rows, perUnit).toUtf8()) < 0 || !f.commit()) {
                err() << QStringLiteral("Nie można zapisać pliku %1: %2").arg(csv, f.errorString()) << Qt::endl;
                return 1;
            }
        }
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
    if (reporting == QLatin1String("paradox")) o.reporting = demo::ReportingKind::Paradox;
    else if (reporting.isEmpty() || reporting == QLatin1String("firebird")) o.reporting = demo::ReportingKind::Firebird;
    else return usage();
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
    if (cmd == QLatin1String("table")) {
        int rc = paradox::runTableCommand(args.mid(1), out(), err());
        out().flush();
        err().flush();
        return rc;
    }
    return usage();
}

}  // namespace wertal::app
