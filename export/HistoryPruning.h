#pragma once
#include <QString>

namespace wertal::exporting {

// The next entry number: above every number of the log and of the copy folders, so that a
// number is never given twice, also after copies were pruned.
int nextEntryNumber(const QString& recordsDir);

// Keeps the copy folders of the newest `keep` entries (0: every one) and removes older ones;
// a copy another process is still making is left alone.
void pruneCopies(const QString& recordsDir, int keep);

}  // namespace wertal::exporting
