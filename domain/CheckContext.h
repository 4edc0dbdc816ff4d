#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

#include "domain/BudgetTerms.h"

namespace wertal {

// The chosen period: its code (OKRES), its sub-number (OKRES2, always 0 in the context) and
// the key of the period list's row it was chosen from (OpZam).
struct CheckPeriod {
    QString code;
    int subNumber = 0;
    QString key;
    QString name() const { return periodName(code); }
    QDate endDate(const BudgetYear& year) const { return periodEndDate(year.code(), code); }
};

enum class CheckMethod { ByJst, ByUnits };

// The JST as the reporting program's S_JstWyk describes it.
struct JstIdentity {
    int id = 0;  // ID_JST
    QString name, type, wk, pk, gk, gt, pt, regon;
};

// What a check is about: the JST, the year, the period, the method and, for the comparison by
// JST, the unit types whose plans count. The session holds the one instance that is written;
// everything else reads it through a const reference.
class CheckContext {
public:
    const JstIdentity& jst() const { return m_jst; }
    const BudgetYear& year() const { return m_year; }
    const CheckPeriod& period() const { return m_period; }
    CheckMethod method() const { return m_method; }
    bool byJst() const { return m_method == CheckMethod::ByJst; }
    // Codes of the marked unit types (TYP_JB), each once, in the order they were marked.
    const QStringList& markedUnitTypes() const { return m_markedUnitTypes; }
    // A JST has been read: the context can be shown.
    bool isSet() const { return m_set; }

    void setJst(const JstIdentity& jst) {
        m_jst = jst;
        m_set = true;
    }
    void setYear(const BudgetYear& year) { m_year = year; }
    void setPeriod(const CheckPeriod& period) { m_period = period; }
    void setMethod(CheckMethod method) { m_method = method; }
    void setMarkedUnitTypes(const QStringList& codes);

private:
    JstIdentity m_jst;
    BudgetYear m_year;
    CheckPeriod m_period;
    CheckMethod m_method = CheckMethod::ByUnits;
    QStringList m_markedUnitTypes;
    bool m_set = false;
};

}  // namespace wertal
