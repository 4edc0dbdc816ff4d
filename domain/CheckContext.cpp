/*
 * Replaces the marked unit-type codes with the given ones, skipping empty codes and repeats and
 * keeping each code's first position.
 */
#include "domain/CheckContext.h"

namespace wertal {

void CheckContext::setMarkedUnitTypes(const QStringList& codes) {
    m_markedUnitTypes.clear();
    for (const QString& c : codes)
        if (!c.isEmpty() && !m_markedUnitTypes.contains(c)) m_markedUnitTypes << c;
}

}  // namespace wertal
