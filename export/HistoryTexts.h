#pragma once
#include <QString>
#include <QStringList>

#include "export/HistoryRecord.h"

namespace wertal::exporting {

// The entries as the `history` command and the dialog describe them.
QString entryTitle(const HistoryEntry& e);
QStringList entryDetails(const HistoryEntry& e);
// How messages name a report: "D2 (IDSPRAW 10101)", "JBW2 (IDSPRAW 10103, jednostka 7)".
QString reportLabel(const QString& table, int idSpraw, int idJb);

}  // namespace wertal::exporting
