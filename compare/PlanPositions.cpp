// Plan in force at the end of the period: base resolution plus adopted corrections.
#include <QSet>

#include "data/dmWertalMain.h"
#include "domain/zWertal_Utils.h"

namespace wertal {

namespace {
// Codes of SelectedUnitTypes ("'U','Z'") without their quotes.
QStringList unitTypeCodes(const QString& selected) {
    QStringList codes;
    for (QString c : selected.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        c = c.trimmed();
        if (c.size() >= 2 && c.startsWith(QLatin1Char('\'')) && c.endsWith(QLatin1Char('\'')))
            c = c.mid(1, c.size() - 2);
        codes << c;
    }
    return codes;
}
}  // namespace

void TdtmWertalMain::LoadPlanPositions() {
    // Cancelling is possible only before the first statement: a running one cannot be stopped.
    progressBegin(QStringLiteral("Wczytywanie planu..."), 0);
    qryPB_UCHWALY.close();
    qryPB_UCHWALY.open();
    qryPB_UCHWALY.first();
    const int baseResolution = qryPB_UCHWALY.isEmpty() ? 0 : qryPB_UCHWALY.integer(QStringLiteral("ID_UCHWALY"));
    const QString rok = QStringLiteral("20") + memMain.text(QStringLiteral("ROK"));
    const QDate periodEnd = PeriodEndDate(memMain.text(QStringLiteral("ROK")), memMain.text(QStringLiteral("OKRES")));

    if (CompareByJst) {
        if (SelectedUnitTypes.isEmpty()) SelectedUnitTypes = QStringLiteral("'-1'");
        // The type codes reach the statement as bound parameters, and only codes the plan
        // database itself lists: a code with a quote can neither break nor change the query.
        QSet<QString> known;
        if (!qryS_JB_TYPY.active()) qryS_JB_TYPY.open();
        for (int i = 0; i < qryS_JB_TYPY.visibleCount(); ++i)
            known.insert(qryS_JB_TYPY.valueAt(i, qryS_JB_TYPY.fieldIndex(QStringLiteral("TYP_JB"))).toString());
        QStringList marks;
        qryS_JB.close();
        qryS_JB.clearParams();
        for (const QString& code : unitTypeCodes(SelectedUnitTypes)) {
            if (!known.contains(code)) continue;
            const QString name = QStringLiteral("TYP_JB%1").arg(marks.size() + 1);
            marks << QLatin1Char(':') + name;
            qryS_JB.setParam(name, code);
        }
        qryS_JB.setSql({QStringLiteral("select ID_JB,KOD_JB,TYP_JB,SKROT,REGON,NAZWA,WK,PK,GK,GT"),
                        QStringLiteral("from PB_S_JB "),
                        QStringLiteral("where TYP_JB in (") +
                            (marks.isEmpty() ? QStringLiteral("'-1'") : marks.join(QLatin1Char(','))) +
                            QLatin1Char(')')});
        qryS_JB.open();

        // Unit ids are whole numbers written in digits, so the list cannot carry anything else.
        QString ids;
        for (qryS_JB.first(); !qryS_JB.eof(); qryS_JB.next())
            ids += QStringLiteral(",'") + QString::number(qryS_JB.integer(QStringLiteral("ID_JB"))) + QLatin1Char('\'');
        if (ids.size() > 1) ids[0] = QLatin1Char(' ');
        if (ids.isEmpty()) ids = QStringLiteral("'-1'");

        qryPlanPoz.close();
        qryPlanPoz.setSql(
            {QStringLiteral("SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4,"),
             QStringLiteral("poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ"),
             QStringLiteral("FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj"),
             QStringLiteral("JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY"),
             QStringLiteral("WHERE ((poz.IDSPRAW = bj.IDSPRAW)and (bj.ID_JB in(") + ids + QStringLiteral(") ))"),
             QStringLiteral("AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=:ID_UCHWALY AND bj.STATUS=9)"),
             QStringLiteral("OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=:ROK) AND "
                            "(bj.ID_UCHWALY<>:ID_UCHWALY)AND (u.DATA_U <=:DATA_U)))"),
             QStringLiteral("GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, poz.PRZEPLYW"),
             QStringLiteral("ORDER BY poz.PRZEPLYW, poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4")});
        qryPlanPoz.setParam(QStringLiteral("ROK"), rok);
        qryPlanPoz.setParam(QStringLiteral("DATA_U"), periodEnd);
        qryPlanPoz.setParam(QStringLiteral("ID_UCHWALY"), baseResolution);
        qryPlanPoz.open();
    }

    qryUCHWALY_akt.close();
    qryUCHWALY_akt.setParam(QStringLiteral("ROK"), rok);
    qryUCHWALY_akt.setParam(QStringLiteral("DATA_U"), periodEnd);
    qryUCHWALY_akt.open();
    ResolutionFound = !qryUCHWALY_akt.isEmpty();
}

}  // namespace wertal
