/*
 * Default lookup of a column by name: a case-insensitive scan of columns() that returns the first
 * match.
 */
#include "data/GridModel.h"

namespace wertal::data {

int GridModel::columnOf(const QString& name) const {
    const QStringList names = columns();
    for (int c = 0; c < names.size(); ++c)
        if (names[c].compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

}  // namespace wertal::data
