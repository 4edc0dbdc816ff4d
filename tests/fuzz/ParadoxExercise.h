#pragma once
// What the Paradox fuzz targets do with one table: every read path of the engine, then the
// writer's load, lookups and an insert that is rolled back.
#include "data/paradox/paradox.h"

namespace wertal::fuzz {

// Opens dbPath, reads every value (memos included) both ways, checks the table and its
// indexes, then (when write is set) opens a transaction on it and inserts and updates a
// record, building the new file images without writing them. Errors of the engine are
// expected; anything else is a finding.
void exerciseTable(const QString& dbPath, const paradox::OpenOptions& options, bool write);

}  // namespace wertal::fuzz
