// The reports offered for comparison on the two report pages, all ticked.
#include <QSet>

#include "data/dmWertalMain.h"

namespace wertal {

namespace {
bool incomesOrExpenses(const QString& type) { return type == QLatin1String("D") || type == QLatin1String("W"); }
}  // namespace

void TdtmWertalMain::FillReportSelection() {
    if (!CompareByJst) return;
    qrSprawozd.close();
    qrSprawozd.open();
    qrSprawAkt.close();
    qrSprawAkt.open();
    qrSprawAkt.first();
    qrSprawAkt.disableControls();
    memSelectSpraw.close();
    memSelectSpraw.open();
    for (; !qrSprawAkt.eof(); qrSprawAkt.next()) {
        if (!incomesOrExpenses(qrSprawAkt.text(QStringLiteral("TYPSPR")))) continue;
        memSelectSpraw.append();
        memSelectSpraw.setValue(QStringLiteral("IDSPRAW"), qrSprawAkt.integer(QStringLiteral("IDSPRAW")));
        memSelectSpraw.setValue(QStringLiteral("SELEKCJA"), true);
        memSelectSpraw.post();
    }
    qrSprawAkt.enableControls();
    memSelectSpraw.first();
}

void TdtmWertalMain::FillUnitReportSelection(int reportingUnitId, const QString& unitName, bool alreadyListed) {
    if (CompareByJst || alreadyListed) return;
    qrJBSprawozd.close();
    qrJBSprawozd.open();
    qrJBSprawAkt.close();
    qrJBSprawAkt.open();
    qrJBSprawAkt.first();
    qrJBSprawAkt.disableControls();
    if (!memSelectSprawJB.active()) memSelectSprawJB.open();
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
    qrJBSprawAkt.enableControls();
}

void TdtmWertalMain::BuildUnitReportSelection() {
    memSelectSprawJB.close();
    memSelectSprawJB.open();
    QSet<int> listed;
    for (kbmMapowanieJB.first(); !kbmMapowanieJB.eof(); kbmMapowanieJB.next()) {
        if (!kbmMapowanieJB.boolean(QStringLiteral("WybraneJB"))) continue;
        const int id = kbmMapowanieJB.integer(QStringLiteral("ID_JBJst"));
        FillUnitReportSelection(id, kbmMapowanieJB.text(QStringLiteral("NAZWAJst")), listed.contains(id));
        listed.insert(id);
    }
    memSelectSprawJB.first();
}

void TdtmWertalMain::RefreshReportTexts() {
    m_sprawozdCache = HeaderCache{};
    m_jbSprawozdCache = HeaderCache{};
    for (data::MemTable* list : {&memSelectSpraw, &memSelectSprawJB})
        if (list->active()) list->refresh();
}

void TdtmWertalMain::JvWizardWelcomePage1NextButtonClick(bool byJst) {
    CompareByJst = byJst && !MethodFixedOnUnits;
    LoadPlanPositions();
    kbmMapowanieJB.setFiltered(false);
    LoadUnitMapping();
    kbmMapowanieJB.setFiltered(true);
}

}  // namespace wertal
