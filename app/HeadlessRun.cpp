/*
 * Reads the selection options shared by the check and export commands into a Selection, then
 * drives a CheckSession through year, period, unit types, method, units and reports up to the
 * comparison page. Every problem is printed on standard error and turned into an exit code: 2 for
 * arguments, 1 for start-up or database failures, 3 when the check page refuses. parseSelection
 * looks only at the arguments and needs no database, so it runs before runToCheckPage opens the
 * session. CheckLineWriter formats compared rows as semicolon-separated UTF-8 lines and keeps the
 * last unit name's encoding between calls, so one writer should serve a whole run of rows.
 */
#include "app/HeadlessRun.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <optional>

#include "config/WindowsPaths.h"
#include "data/Utf8.h"

namespace wertal::app {

// A function-local static is built on the first call, so every caller writes through the same
// stream and its buffer.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// All three kinds of message go to standard error, which leaves standard output to the results
// alone.
void ConsoleUserInterface::showMessage(const QString& text) { err() << text << Qt::endl; }
void ConsoleUserInterface::showError(const QString& text) { err() << text << Qt::endl; }
void ConsoleUserInterface::showInfo(const QString& text) { err() << text << Qt::endl; }

// The first match wins, in either form: {"--units", "7"} and {"--units=7"} both give "7". A bare
// "--units" as the last word has no value and is skipped, and "--units=" gives an empty value.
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
// Whole numbers of a comma-separated option; nullopt when one is not a number (an empty item
// included: "--reports ," is a slip, not "every report").
std::optional<QSet<int>> idList(const QString& text) {
    // Items are trimmed and duplicates collapse: "3, 5,3" gives {3, 5}. Empty text gives an empty
    // set, which the Selection reads as "every", while "3,,5" gives nullopt.
    QSet<int> out;
    if (text.isEmpty()) return out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
        out.insert(v);
    }
    return out;
}

// The items of a comma-separated option; false when one of them is empty.
bool itemsOf(const QString& text, QStringList& items) {
    // " a ,b" gives {"a", "b"}. On an empty item it returns false and leaves the items read before
    // it in the list.
    items.clear();
    if (text.isEmpty()) return true;
    for (const QString& part : text.split(QLatin1Char(','))) {
        if (part.trimmed().isEmpty()) return false;
        items << part.trimmed();
    }
    return true;
}

// Takes the list by value and sorts it, so the order of a QSet does not show in messages: {9, 2,
// 5} gives "2, 5, 9".
QString idsText(QList<int> ids) {
    std::sort(ids.begin(), ids.end());
    QStringList out;
    for (int id : ids) out << QString::number(id);
    return out.join(QStringLiteral(", "));
}

// The ids asked for that the list does not hold, as "99999, 99998"; empty when all are there.
QString missingIds(const QSet<int>& asked, const QSet<int>& present) {
    // An empty set asked for gives an empty text, which callers read as "nothing missing".
    QList<int> missing;
    for (int id : asked)
        if (!present.contains(id)) missing << id;
    return idsText(missing);
}
}  // namespace

// Each entry pairs an option with the name of its value.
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

// An absent --windir is not an error; a path that is missing and a path that names a file get
// different messages.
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

// The checks run in order and the first failure returns 2, possibly with sel already partly
// filled. --units is refused here only with an explicit --method jst. An empty method becomes the
// JST method later, so runToCheckPage repeats the check.
int parseSelection(const ParsedArguments& args, Selection& sel) {
    if (int rc = checkWindowsDirOption(args, sel.windir)) return rc;
    sel.year = args.value(QStringLiteral("--year"));
    sel.period = args.value(QStringLiteral("--period"));
    sel.method = args.value(QStringLiteral("--method"));
    if (!sel.method.isEmpty() && sel.method != QLatin1String("jst") && sel.method != QLatin1String("units"))
        return badArgument(QStringLiteral("Nieznana metoda porównania: %1 (jst albo units)").arg(sel.method));
    if (!itemsOf(args.value(QStringLiteral("--unit-types")), sel.unitTypes))
        return badArgument(QStringLiteral("Pusta pozycja na liście typów jednostek: --unit-types %1")
                               .arg(args.value(QStringLiteral("--unit-types"))));
    const auto reports = idList(args.value(QStringLiteral("--reports")));
    if (!reports)
        return badArgument(
            QStringLiteral("Identyfikatory sprawozdań muszą być liczbami, bez pustych pozycji: --reports %1")
                .arg(args.value(QStringLiteral("--reports"))));
    sel.reports = *reports;
    const auto units = idList(args.value(QStringLiteral("--units")));
    if (!units)
        return badArgument(
            QStringLiteral("Identyfikatory jednostek muszą być liczbami, bez pustych pozycji: --units %1")
                .arg(args.value(QStringLiteral("--units"))));
    sel.units = *units;
    // Units are chosen only by the per-unit method; by JST they would be ignored in silence.
    if (args.has(QStringLiteral("--units")) && sel.method == QLatin1String("jst"))
        return badArgument(QStringLiteral("Opcja --units %1 dotyczy tylko metody units, a podano --method jst. Dodaj "
                                          "--method units albo usuń --units.")
                               .arg(args.value(QStringLiteral("--units"))));
    const QString show = args.value(QStringLiteral("--show"));
    if (!show.isEmpty()) {
        // A given --show starts from no class and turns on only the classes listed; without
        // --show, sel.show keeps its default.
        sel.show = ClassFilter{false, false, false, false};
        QStringList classes;
        if (!itemsOf(show, classes))
            return badArgument(QStringLiteral("Pusta pozycja na liście klas pozycji: --show %1").arg(show));
        for (const QString& c : classes) {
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
    // The Windows directory is set before open(), so start-up already sees it.
    setCommandLineWindowsDir(sel.windir);
    // Any start-up result other than Ready gives 1, with nothing printed here.
    if (session.open() != CheckSession::Startup::Ready) return 1;
    try {
        if (!sel.year.isEmpty()) {
            const QString rok = session.yearCode(sel.year);
            if (rok.isEmpty()) return badArgument(QStringLiteral("Nieznany rok budżetowy: %1").arg(sel.year));
            session.chooseYear(rok);
        }
        // The period is looked up after the year is chosen, and its error names the year the
        // context holds at that point.
        if (!sel.period.isEmpty()) {
            const QString opZam = session.periodKey(sel.period);
            if (opZam.isEmpty())
                return badArgument(QStringLiteral("Nieznany okres %1 w roku %2")
                                       .arg(sel.period, session.checkContext().year().full()));
            session.choosePeriod(opZam);
        }
        for (const QString& t : sel.unitTypes)
            if (!session.toggleUnitType(t)) return badArgument(QStringLiteral("Nieznany typ jednostki: %1").arg(t));

        // Anything but "units", including an empty method, chooses the JST method.
        session.chooseMethod(sel.method == QLatin1String("units") ? CheckSession::Method::ByUnits
                                                                  : CheckSession::Method::ByJst);
        const CheckContext& c = session.checkContext();
        const QString where = QStringLiteral("roku %1, okresu %2").arg(c.year().full(), c.period().code);
        if (session.method() == CheckSession::Method::ByJst) {
            if (!sel.units.isEmpty())
                return badArgument(QStringLiteral("Opcja --units %1 dotyczy tylko metody units. Dodaj --method units "
                                                  "albo usuń --units.")
                                       .arg(idsText(sel.units.values())));
            session.listReports();
        } else {
            // Every asked ID_JBPlan must be among the plan ids of the session's units. The message
            // lists the ones that are missing and the ones that are available.
            QSet<int> mapped;
            for (const CheckSession::Unit& u : session.units()) mapped.insert(u.planId);
            if (const QString missing = missingIds(sel.units, mapped); !missing.isEmpty())
                return badArgument(QStringLiteral("Nie ma jednostki o ID_JBPlan %1 wśród jednostek %2 (są: %3).")
                                       .arg(missing, where, idsText(mapped.values())));
            session.keepOnlyUnits(sel.units);
            session.listUnitReports();
        }
        // An id that names no report of the list would leave the user believing it was compared.
        QSet<int> listed;
        // The reports are checked against the list built by the chosen method, so an id valid for
        // one method can be refused under the other.
        for (const ReportChoice& r : session.reports()) listed.insert(r.id);
        if (const QString missing = missingIds(sel.reports, listed); !missing.isEmpty())
            return badArgument(QStringLiteral("Nie ma sprawozdania o IDSPRAW %1 wśród sprawozdań %2%3 (są: %4).")
                                   .arg(missing, where,
                                        session.method() == CheckSession::Method::ByJst
                                            ? QString()
                                            : QStringLiteral(" wybranych jednostek"),
                                        idsText(listed.values())));
        session.keepOnlyReports(sel.reports);

        // Only after the selection is narrowed down is the summary filled; a refusal gives 3.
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
    // A fresh writer has no cached name, so each line encodes its unit name.
    QByteArray line;
    CheckLineWriter().append(line, r);
    line.chop(1);  // its line feed
    return QString::fromUtf8(line);
}

// The fields, in order, are section, unit id, unit name, dział, rozdział, par, par4, plan, value,
// difference and class caption. An absent unit id or amount leaves an empty field: a row with no
// plan gives "…;par4;;value;difference;caption".
void CheckLineWriter::append(QByteArray& out, const ComparisonRow& r) {
    char number[Decimal::kMaxChars];
    const auto amount = [&](const std::optional<Decimal>& d) {
        if (d) out.append(number, d->toDisplayChars(number));
        out += ';';
    };
    data::appendUtf8(out, r.section());
    out += ';';
    // std::to_chars writes bare decimal digits with no terminator; the length is the end pointer
    // minus the buffer's start.
    if (r.unitId) out.append(number, int(std::to_chars(number, number + sizeof number, *r.unitId).ptr - number));
    out += ';';
    // The text held here keeps its characters where they are, so the same place is the same name.
    if (r.unitName.constData() != m_unitName.constData() || r.unitName.size() != m_unitName.size()) {
        m_unitName = r.unitName;
        m_unitNameUtf8 = r.unitName.toUtf8();
    }
    out += m_unitNameUtf8;
    out += ';';
    for (const QString* text : {&r.key.dzial, &r.key.rozdzial, &r.key.par, &r.key.par4}) {
        data::appendUtf8(out, *text);
        out += ';';
    }
    amount(r.plan);
    amount(r.value);
    amount(r.difference);
    data::appendUtf8(out, classCaption(r.cls));
    out += '\n';
}

}  // namespace wertal::app
