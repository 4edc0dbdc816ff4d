/*
 * Opens a Paradox .DB file with pxlib and reads each record into one buffer sized to the sum of
 * the field lengths. It returns the hex text of each record, sorted, so two tables compare equal
 * whatever their record order. Any error reported through the handler, or any record that fails to
 * read, turns the whole result into nullopt.
 */
#include "tests/support/PxlibReader.h"

#include <QByteArray>
#include <QFile>

extern "C" {
#include <paradox.h>
}

namespace wertal::test {

namespace {
// pxlib reports through this handler; the callers only need to know that reading failed.
void quietErrors(pxdoc_t*, int, const char*, void* failed) { *static_cast<bool*>(failed) = true; }
}  // namespace

std::optional<QStringList> pxlibRecords(const QString& dbPath) {
    bool failed = false;
    pxdoc_t* doc = PX_new3(quietErrors, nullptr, nullptr, nullptr, &failed);
    if (!doc) return std::nullopt;
    if (PX_open_file(doc, QFile::encodeName(dbPath).constData()) < 0 || failed) {
        PX_delete(doc);
        return std::nullopt;
    }
    int size = 0;
    const pxfield_t* fields = PX_get_fields(doc);
    // The record size is the sum of the field widths; for example, fields of 4 and 10 bytes give a
    // 14-byte buffer that is reused for every record.
    for (int i = 0; i < PX_get_num_fields(doc); ++i) size += fields[i].px_flen;
    QStringList out;
    QByteArray buf(size, '\0');
    const int n = PX_get_num_records(doc);
    for (int r = 0; r < n && !failed; ++r) {
        if (!PX_get_record(doc, r, buf.data())) {
            failed = true;
            break;
        }
        out << QString::fromLatin1(buf.toHex());
    }
    PX_close(doc);
    PX_delete(doc);
    if (failed) return std::nullopt;
    out.sort();
    return out;
}

}  // namespace wertal::test
