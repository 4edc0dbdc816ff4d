// The reports offered for comparison on the two report pages, all ticked.
#include <QSet>

#include "data/dmWertalMain.h"

namespace wertal {

namespace {
bool incomesOrExpenses(const QString& type) { return type == QLatin1String("D") || type == QLatin1String("W"); }
}  // namespace

void TdtmWertalMain::FillReportSelection() {
    // Only the JST comparison uses this list; otherwise it is left as it was.
    if (!CompareByJst) return;
    // Both queries are closed and opened again, qrSprawozd before qrSprawAkt, so the scan below
    // starts at the first row of a fresh read.
    qrSprawozd.close();
    qrSprawozd.open();
    qrSprawAkt.close();
    qrSprawAkt.open();
    qrSprawAkt.first();
    {
        data::ControlsSuspended suspended(qrSprawAkt);
        // Closing and reopening empties the list, so each call rebuilds it rather than adding to
        // earlier rows.
        memSelectSpraw.close();
        memSelectSpraw.open();
        for (; !qrSprawAkt.eof(); qrSprawAkt.next()) {
            // Rows whose TYPSPR is neither D nor W are not offered.
            if (!incomesOrExpenses(qrSprawAkt.text(QStringLiteral("TYPSPR")))) continue;
            memSelectSpraw.append();
            memSelectSpraw.setValue(QStringLiteral("IDSPRAW"), qrSprawAkt.integer(QStringLiteral("IDSPRAW")));
            memSelectSpraw.setValue(QStringLiteral("SELEKCJA"), true);
            memSelectSpraw.post();
        }
    }
    memSelectSpraw.first();
}

void TdtmWertalMain::FillUnitReportSelection(int reportingUnitId, const QString& unitName, bool alreadyListed) {
    // The unit list is used only when not comparing by JST, and a unit already listed is skipped
    // so that its reports do not appear twice.
    if (CompareByJst || alreadyListed) return;
    qrJBSprawozd.close();
    qrJBSprawozd.open();
    qrJBSprawAkt.close();
    qrJBSprawAkt.open();
    qrJBSprawAkt.first();
    {
        data::ControlsSuspended suspended(qrJBSprawAkt);
        // Unlike FillReportSelection, this opens the list only if it is closed and never empties
        // it, so calls for successive units accumulate their rows.
        if (!memSelectSprawJB.active()) memSelectSprawJB.open();
        // The whole report list is scanned once per unit, keeping rows of type D or W whose ID_JB
        // is this unit.
        for (; !qrJBSprawAkt.eof(); qrJBSprawAkt.next()) {
            if (!incomesOrExpenses(qrJBSprawAkt.text(QStringLiteral("TYPSPR"))) ||
                qrJBSprawAkt.integer(QStringLiteral("ID_JB")) != reportingUnitId)
                continue;
            memSelectSprawJB.append();
            memSelectSprawJB.setValue(QStringLiteral("IDSPRAW"), qrJBSprawAkt.integer(QStringLiteral("IDSPRAW")));
            memSelectSprawJB.setValue(QStringLiteral("ID_JBJst"), reportingUnitId);
            memSelectSprawJB.setValue(QStringLiteral("NAZWAJst"), unitName);
            memSelectSprawJB.setValue(QStringLiteral("SELEKCJA"), true);
            memSelectSprawJB.post();
        }
    }
}

void TdtmWertalMain::BuildUnitReportSelection() {
    // Closing and opening empties the list before it is rebuilt from the selected units.
    memSelectSprawJB.close();
    memSelectSprawJB.open();
    // What FillUnitReportSelection gives unit by unit, with the period's unit reports read once
    // instead of once per unit (a capital city has 1 500 units and 3 000 reports).
    bool read = false;
    QHash<int, QVector<int>> reportsOf;  // reporting unit -> its reports, in the list's order
    QSet<int> listed;
    for (kbmMapowanieJB.first(); !kbmMapowanieJB.eof(); kbmMapowanieJB.next()) {
        if (!kbmMapowanieJB.boolean(QStringLiteral("WybraneJB"))) continue;
        const int id = kbmMapowanieJB.integer(QStringLiteral("ID_JBJst"));
        // alreadyListed is taken before the insert, so only the second and later rows of an id
        // count as listed. For example, units A, B, A add A's reports once.
        const bool alreadyListed = listed.contains(id);
        listed.insert(id);
        // When comparing by JST every unit is skipped, and the list ends open but empty.
        if (CompareByJst || alreadyListed) continue;
        // The reports are read when the first unit needs them, and not at all when none does.
        if (!read) {
            read = true;
            qrJBSprawozd.close();
            qrJBSprawozd.open();
            qrJBSprawAkt.close();
            qrJBSprawAkt.open();
            data::ControlsSuspended suspended(qrJBSprawAkt);
            for (qrJBSprawAkt.first(); !qrJBSprawAkt.eof(); qrJBSprawAkt.next())
                if (incomesOrExpenses(qrJBSprawAkt.text(QStringLiteral("TYPSPR"))))
                    reportsOf[qrJBSprawAkt.integer(QStringLiteral("ID_JB"))]
                        << qrJBSprawAkt.integer(QStringLiteral("IDSPRAW"));
        }
        const QString unitName = kbmMapowanieJB.text(QStringLiteral("NAZWAJst"));
        // value() gives an empty vector for a unit without reports, so such a unit adds no rows.
        for (int report : reportsOf.value(id)) {
            memSelectSprawJB.append();
            memSelectSprawJB.setValue(QStringLiteral("IDSPRAW"), report);
            memSelectSprawJB.setValue(QStringLiteral("ID_JBJst"), id);
            memSelectSprawJB.setValue(QStringLiteral("NAZWAJst"), unitName);
            memSelectSprawJB.setValue(QStringLiteral("SELEKCJA"), true);
            memSelectSprawJB.post();
        }
    }
    memSelectSprawJB.first();
}

void TdtmWertalMain::RefreshReportTexts() {
    // Both header caches are reset before either list is refreshed; a list that is not open is
    // left alone.
    m_sprawozdCache = HeaderCache{};
    m_jbSprawozdCache = HeaderCache{};
    for (data::MemTable* list : {&memSelectSpraw, &memSelectSprawJB})
        if (list->active()) list->refresh();
}

void TdtmWertalMain::JvWizardWelcomePage1NextButtonClick(bool byJst) {
    // MethodFixedOnUnits rules out comparing by JST, whatever the page chose.
    CompareByJst = byJst && !MethodFixedOnUnits;
    LoadPlanPositions();
    // The filter is off while the mapping loads, so the load sees every row; it is turned on again
    // afterwards.
    kbmMapowanieJB.setFiltered(false);
    LoadUnitMapping();
    kbmMapowanieJB.setFiltered(true);
}

}  // namespace wertal
