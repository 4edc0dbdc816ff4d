// Plan in force at the end of the period: base resolution plus adopted corrections.
#include <QSet>

#include "data/CheckData.h"
#include "domain/BudgetTerms.h"
#include "data/FieldNames.h"

namespace wertal {

namespace {
// Codes of selectedUnitTypes ("'U','Z'") without their quotes.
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

void CheckData::loadPlanPositions() {
    // Cancelling is possible only before the first statement: a running one cannot be stopped.
    progressBegin(QStringLiteral("Wczytywanie planu..."), 0);
    resolutions.close();
    resolutions.open();
    resolutions.first();
    const int baseResolution = resolutions.isEmpty() ? 0 : resolutions.integer(field::ID_UCHWALY);
    const QString rok = QStringLiteral("20") + context.text(field::ROK);
    const QDate periodEnd = periodEndDate(context.text(field::ROK), context.text(field::OKRES));

    if (compareByJst) {
        if (selectedUnitTypes.isEmpty()) selectedUnitTypes = QStringLiteral("'-1'");
        // The type codes reach the statement as bound parameters, and only codes the plan
        // database itself lists: a code with a quote can neither break nor change the query.
        QSet<QString> known;
        if (!unitTypes.active()) unitTypes.open();
        for (int i = 0; i < unitTypes.visibleCount(); ++i)
            known.insert(unitTypes.valueAt(i, unitTypes.fieldIndex(field::TYP_JB)).toString());
        QStringList marks;
        planUnits.close();
        planUnits.clearParams();
        for (const QString& code : unitTypeCodes(selectedUnitTypes)) {
            if (!known.contains(code)) continue;
            const QString name = QStringLiteral("TYP_JB%1").arg(marks.size() + 1);
            marks << QLatin1Char(':') + name;
            planUnits.setParam(name, code);
        }
        planUnits.setSql({QStringLiteral("select ID_JB,KOD_JB,TYP_JB,SKROT,REGON,NAZWA,WK,PK,GK,GT"),
                          QStringLiteral("from PB_S_JB "),
                          QStringLiteral("where TYP_JB in (") +
                              (marks.isEmpty() ? QStringLiteral("'-1'") : marks.join(QLatin1Char(','))) +
                              QLatin1Char(')')});
        planUnits.open();

        // Unit ids are whole numbers written in digits, so the list cannot carry anything else.
        QString ids;
        for (planUnits.first(); !planUnits.eof(); planUnits.next())
            ids += QStringLiteral(",'") + QString::number(planUnits.integer(field::ID_JB)) + QLatin1Char('\'');
        if (ids.size() > 1) ids[0] = QLatin1Char(' ');
        if (ids.isEmpty()) ids = QStringLiteral("'-1'");

        jstPlanQuery.close();
        jstPlanQuery.setSql(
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
        jstPlanQuery.setParam(field::ROK, rok);
        jstPlanQuery.setParam(field::DATA_U, periodEnd);
        jstPlanQuery.setParam(field::ID_UCHWALY, baseResolution);
        jstPlanQuery.open();
    }

    resolutionInForce.close();
    resolutionInForce.setParam(field::ROK, rok);
    resolutionInForce.setParam(field::DATA_U, periodEnd);
    resolutionInForce.open();
    resolutionFound = !resolutionInForce.isEmpty();
}

}  // namespace wertal
