/*
 * Builds the Polish texts that describe one history entry, for the `history` command and the
 * dialog: a one-line title and a list of detail lines. The title carries the entry's number, time,
 * kind, user, JST, year, period and method. The details give one line per report with its counts,
 * then the copy's folder and at most one line on whether the entry can be restored. reportLabel
 * names a report the same way in both.
 */
#include "export/HistoryTexts.h"

#include <QDir>

#include "export/HistoryLog.h"

namespace wertal::exporting {

QString reportLabel(const QString& table, int idSpraw, int idJb) {
    QString s = QStringLiteral("%1 (IDSPRAW %2").arg(table).arg(idSpraw);
    // An idJb of 0 means the report has no unit: ("D2", 10101, 0) gives "D2 (IDSPRAW 10101)".
    if (idJb) s += QStringLiteral(", jednostka %1").arg(idJb);
    return s + QLatin1Char(')');
}

QString entryTitle(const HistoryEntry& e) {
    QString s = QStringLiteral("Nr %1  %2  %3")
                    .arg(e.number)
                    .arg(e.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), kindText(e.kind));
    // A restore entry also names the export number it undoes, taken from e.restores.
    if (e.kind == EntryKind::Restore) s += QStringLiteral(" eksportu nr %1").arg(e.restores);
    s += QStringLiteral("  użytkownik %1").arg(e.user);
    if (!e.systemUser.isEmpty()) s += QStringLiteral(" (%1)").arg(e.systemUser);
    s += QStringLiteral("  JST %1, rok %2, okres %3").arg(e.idJst).arg(e.rok, e.okres);
    if (e.method)
        s += *e.method == Method::ByJst ? QStringLiteral(", metoda: JST")
                                        : QStringLiteral(", metoda: jednostki budżetowe");
    return s;
}

QStringList entryDetails(const HistoryEntry& e) {
    QStringList out;
    const bool restore = e.kind == EntryKind::Restore;
    for (const ReportSummary& r : e.reports) {
        QString line = reportLabel(r.table, r.idSpraw, r.idJb) + QStringLiteral(" %1: ").arg(r.name);
        // A restore reuses the three counters under wording for undoing: rows inserted back,
        // restored and deleted, in place of inserted, set to plan and zeroed.
        if (restore)
            line += QStringLiteral("dopisane z powrotem %1, przywrócone %2, usunięte %3")
                        .arg(r.inserted)
                        .arg(r.setToPlan)
                        .arg(r.setToZero);
        else
            line += QStringLiteral("dopisane %1, ustawione na plan %2, wyzerowane %3")
                        .arg(r.inserted)
                        .arg(r.setToPlan)
                        .arg(r.setToZero);
        if (r.versionReset)
            line += QStringLiteral(", wersja %1")
                        .arg(restore ? QStringLiteral("przywrócona") : QStringLiteral("ustawiona na 0"));
        out << line;
    }
    // The copy reads as absent when there is no folder or the entry was never applied; otherwise
    // the path uses native separators and gains " (usunięta)" when the folder is gone.
    if (e.copyDir.isEmpty() || e.state == EntryState::NotApplied)
        out << QStringLiteral("Kopia: brak");
    else
        out << QStringLiteral("Kopia: %1%2")
                   .arg(QDir::toNativeSeparators(e.copyDir), e.copyExists ? QString() : QStringLiteral(" (usunięta)"));
    // The first matching state wins: not applied, pending, a problem in the log, already restored,
    // old format, then a missing copy. An entry that passes all of them gets no status line.
    if (e.state == EntryState::NotApplied)
        out << QStringLiteral(
            "Niezapisana: przerwano ją przed zatwierdzeniem zmian, sprawozdania zostały bez zmian; nie ma czego "
            "przywracać");
    else if (e.state == EntryState::Pending)
        out << QStringLiteral(
            "W toku: zapis trwa w innym procesie albo nie dało się jeszcze sprawdzić, czy wszedł do sprawozdań; "
            "zostanie rozstrzygnięty przy następnym uruchomieniu");
    else if (!e.problem.isEmpty())
        out << QStringLiteral("Nie można przywrócić: wpis w dzienniku jest nieprawidłowy (%1)").arg(e.problem);
    else if (e.restoredBy)
        out << QStringLiteral("Przywrócony: nr %1").arg(e.restoredBy);
    else if (!e.newFormat)
        out << QStringLiteral(
            "Nie można przywrócić: zapisany przed prowadzeniem historii, kopia nie zawiera stanu po eksporcie");
    else if (!e.copyExists)
        out << QStringLiteral("Nie można przywrócić: kopia usunięta");
    return out;
}

}  // namespace wertal::exporting
