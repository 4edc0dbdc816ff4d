#include "app/HeadlessRun.h"

#include <QFileInfo>
#include <optional>

#include "config/WindowsPaths.h"

namespace wertal::app {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

void ConsoleUserInterface::showMessage(const QString& text) { err() << text << Qt::endl; }
void ConsoleUserInterface::showError(const QString& text) { err() << text << Qt::endl; }
void ConsoleUserInterface::showInfo(const QString& text) { err() << text << Qt::endl; }

QString optionValue(const QStringList& args, const QString& name) {
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) return args[i + 1];
        if (args[i].startsWith(name + QLatin1Char('='))) return args[i].mid(name.size() + 1);
    }
    return {};
}

int badArgument(const QString& text) {
    err() << text << Qt::endl;
    return 2;
}

namespace {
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
}  // namespace

QVector<OptionDeclaration> selectionOptions() {
    return {{QStringLiteral("--windir"), QStringLiteral("KATALOG")},
            {QStringLiteral("--year"), QStringLiteral("RRRR")},
            {QStringLiteral("--period"), QStringLiteral("KOD")},
            {QStringLiteral("--method"), QStringLiteral("jst|units")},
            {QStringLiteral("--unit-types"), QStringLiteral("KOD,...")},
            {QStringLiteral("--reports"), QStringLiteral("IDSPRAW,...")},
            {QStringLiteral("--units"), QStringLiteral("ID_JBPlan,...")},
            {QStringLiteral("--show"), QStringLiteral("equal,different,no-plan,no-report")}};
}

int checkWindowsDirOption(const ParsedArguments& args, QString& windir) {
    windir = args.value(QStringLiteral("--windir"));
    if (windir.isEmpty()) return 0;
    const QFileInfo fi(windir);
    if (!fi.exists())
        return badArgument(QStringLiteral("Katalog Windows %1 podany w --windir nie istnieje.").arg(windir));
    if (!fi.isDir())
        return badArgument(QStringLiteral("%1 podany w --windir jest plikiem, a nie katalogiem. Podaj katalog Windows, "
                                          "w którym leży WIN.INI.")
                               .arg(windir));
    return 0;
}

int parseSelection(const ParsedArguments& args, Selection& sel) {
    if (int rc = checkWindowsDirOption(args, sel.windir)) return rc;
    sel.year = args.value(QStringLiteral("--year"));
    sel.period = args.value(QStringLiteral("--period"));
    sel.method = args.value(QStringLiteral("--method"));
    if (!sel.method.isEmpty() && sel.method != QLatin1String("jst") && sel.method != QLatin1String("units"))
        return badArgument(QStringLiteral("Nieznana metoda porównania: %1 (jst albo units)").arg(sel.method));
    sel.unitTypes = args.value(QStringLiteral("--unit-types")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto reports = idList(args.value(QStringLiteral("--reports")));
    if (!reports)
        return badArgument(QStringLiteral("Identyfikatory sprawozdań muszą być liczbami: %1")
                               .arg(args.value(QStringLiteral("--reports"))));
    sel.reports = *reports;
    const auto units = idList(args.value(QStringLiteral("--units")));
    if (!units)
        return badArgument(QStringLiteral("Identyfikatory jednostek muszą być liczbami: %1")
                               .arg(args.value(QStringLiteral("--units"))));
    sel.units = *units;
    const QString show = args.value(QStringLiteral("--show"));
    if (!show.isEmpty()) {
        sel.show = ClassFilter{false, false, false, false};
        for (const QString& c : show.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (c == QLatin1String("equal"))
                sel.show.equal = true;
            else if (c == QLatin1String("different"))
                sel.show.different = true;
            else if (c == QLatin1String("no-plan"))
                sel.show.noPlan = true;
            else if (c == QLatin1String("no-report"))
                sel.show.noReport = true;
            else
                return badArgument(QStringLiteral("Nieznana klasa pozycji: %1").arg(c));
        }
    }
    return 0;
}

int runToCheckPage(CheckSession& session, const Selection& sel, QStringList& summary) {
    setCommandLineWindowsDir(sel.windir);
    if (session.open() != CheckSession::Startup::Ready) return 1;
    try {
        if (!sel.year.isEmpty()) {
            const QString rok = session.yearCode(sel.year);
            if (rok.isEmpty()) return badArgument(QStringLiteral("Nieznany rok budżetowy: %1").arg(sel.year));
            session.chooseYear(rok);
        }
        if (!sel.period.isEmpty()) {
            const QString opZam = session.periodKey(sel.period);
            if (opZam.isEmpty())
                return badArgument(
                    QStringLiteral("Nieznany okres %1 w roku %2").arg(sel.period, session.context().fullYear));
            session.choosePeriod(opZam);
        }
        for (const QString& t : sel.unitTypes)
            if (!session.toggleUnitType(t)) return badArgument(QStringLiteral("Nieznany typ jednostki: %1").arg(t));

        session.chooseMethod(sel.method == QLatin1String("units") ? CheckSession::Method::ByUnits
                                                                  : CheckSession::Method::ByJst);
        if (session.method() == CheckSession::Method::ByJst) {
            session.listReports();
            session.keepOnlyReports(sel.reports);
        } else {
            session.keepOnlyUnits(sel.units);
            session.listUnitReports();
            session.keepOnlyReports(sel.reports);
        }

        if (!session.checkSummary(summary)) return 3;
        session.setShownClasses(sel.show);
        session.applyClassFilter();  // entering the comparison page
    } catch (const std::exception& e) {
        err() << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}

QString checkLine(const ComparisonRow& r) {
    const auto amount = [](const std::optional<Decimal>& d) { return d ? d->toDisplay() : QString(); };
    return QStringList{r.section,
                       r.unitId ? QString::number(*r.unitId) : QString(),
                       r.unitName,
                       r.dzial,
                       r.rozdzial,
                       r.par,
                       r.par4,
                       amount(r.plan),
                       amount(r.value),
                       r.difference.toDisplay(),
                       classCaption(r.cls)}
        .join(QLatin1Char(';'));
}

}  // namespace wertal::app
