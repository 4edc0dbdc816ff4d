/*
 * Reads and appends the export history log, UTF-8 text of CRLF-ended lines with
 * semicolon-separated fields, and rebuilds the history entries from it. A line is a report line
 * (one report an entry changed, with entry number, kind, copy folder and method once numbered), a
 * state line settling a pending entry, or an owner line. formatLogLine and parseLogLine mirror
 * each other through escaped and unescaped. readHistory groups report lines into entries, applies
 * state lines, attaches copy folders and marks what applied restores undid. Log opens refuse
 * links, and failures throw std::runtime_error.
 */
#include "export/HistoryLog.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "data/FileCopy.h"
#include "domain/BudgetTerms.h"
#include "export/HistoryPaths.h"
#include "platform/LinkSafeFiles.h"

namespace wertal::exporting {

namespace {

// Every read or append failure leaves as std::runtime_error carrying the text shown to the user.
[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

const QString kPendingMark = QStringLiteral("oczekuje");
const QString kStateLine = QStringLiteral("STAN");
const QString kStateApplied = QStringLiteral("zapisany");
const QString kStateNotApplied = QStringLiteral("niezapisany");
const QString kOwnerLine = QStringLiteral("WLASCICIEL");
const QString kKindExport = QStringLiteral("eksport");
const QString kKindRestore = QStringLiteral("przywrócenie");
const QString kMethodJst = QStringLiteral("jst");
const QString kMethodUnits = QStringLiteral("units");
const QLatin1Char kSep(';');
const QString kLineEnd = QStringLiteral("\r\n");

// The four characters that would break a line's fields, as written inside a value.
const struct {
    QChar plain;
    QLatin1String escaped;
} kEscapes[] = {{QLatin1Char('%'), QLatin1String("%25")},
                {QLatin1Char(';'), QLatin1String("%3B")},
                {QLatin1Char('\r'), QLatin1String("%0D")},
                {QLatin1Char('\n'), QLatin1String("%0A")}};

// Each character is replaced on its own, so the output is never escaped again: "a;b%" becomes
// "a%3Bb%25", and unescaped turns it back.
QString escaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        bool done = false;
        for (const auto& e : kEscapes)
            if (c == e.plain) {
                out += e.escaped;
                done = true;
                break;
            }
        if (!done) out += c;
    }
    return out;
}

// Lines written before values were escaped hold none of these sequences but may hold a lone
// '%': only the four sequences are read as escapes.
QString unescaped(const QString& field) {
    // With no '%' nothing can be an escape, so the field is returned as it stands.
    if (!field.contains(QLatin1Char('%'))) return field;
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool done = false;
        if (field[i] == QLatin1Char('%'))
            for (const auto& e : kEscapes)
                if (QStringView(field).mid(i, 3).compare(e.escaped, Qt::CaseInsensitive) == 0) {
                    out += e.plain;
                    // Skips the two hex digits; the loop's own ++i steps past the last of them.
                    i += 2;
                    done = true;
                    break;
                }
        if (!done) out += field[i];
    }
    return out;
}

// Escaping each field before joining keeps a ';' inside a value from splitting it when
// parseLogLine splits on the separator.
QString joined(const QStringList& fields) {
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields) out << escaped(f);
    return out.join(kSep);
}

QString reportLineText(const ReportLogLine& l) {
    // The thirteen fields every report line carries, in the order parseLogLine reads them back as
    // f[0] to f[12].
    QStringList f{l.when,
                  l.systemUser,
                  l.user,
                  QString::number(l.idJst),
                  l.rok,
                  l.okres,
                  l.report.table,
                  QString::number(l.report.idSpraw),
                  QString::number(l.report.idJb),
                  QString::number(l.report.inserted),
                  QString::number(l.report.setToPlan),
                  QString::number(l.report.setToZero),
                  l.report.versionReset ? QStringLiteral("1") : QStringLiteral("0")};
    // Only a positive entry number adds fields 13 to 17 (and the pending mark as 18); otherwise
    // the shorter form is written, which parseLogLine reads as a line from before numbering.
    if (l.number > 0) {
        // A restores of 0 and an absent method are written as empty fields; parsing reads "" back
        // as 0 and leaves the method unset.
        f << QString::number(l.number) << kindText(l.kind) << (l.restores ? QString::number(l.restores) : QString())
          << l.copyFolder << (l.method ? methodText(*l.method) : QString());
        if (l.pending) f << kPendingMark;
    }
    return joined(f);
}

// The log's text; empty when there is no log. A log that is a link or not a plain file is
// never read: what it names is not ours.
QString logText(const QString& recordsDir) {
    const QString path = historyLogPath(recordsDir);
    // A missing log is an empty history, not an error.
    if (platform::nameKind(path) == platform::NameKind::Missing) return {};
    QFile f;
    QString why;
    switch (platform::openWithoutLinks(f, path, QIODevice::ReadOnly, &why)) {
        case platform::LinkSafeOpen::Opened:
            break;
        case platform::LinkSafeOpen::NotPlain:
            fail(QStringLiteral("Dziennik eksportu %1 nie jest zwykłym plikiem (jest dowiązaniem, urządzeniem lub "
                                "kolejką); Wertal go nie czyta ani do niego nie pisze. Usuń go lub zastąp zwykłym "
                                "plikiem.")
                     .arg(QDir::toNativeSeparators(path)));
        case platform::LinkSafeOpen::Failed:
            fail(QStringLiteral("Nie można odczytać dziennika eksportu %1: %2")
                     .arg(QDir::toNativeSeparators(path), why));
    }
    return QString::fromUtf8(f.readAll());
}

// Appends text to the log in one write, never through a link.
void appendToLog(const QString& recordsDir, const QByteArray& bytes) {
    const QString path = historyLogPath(recordsDir);
    QFile f;
    QString why;
    int err = 0;
    // Opening in append mode happens even for empty bytes, which is how checkLogWritable tests the
    // log without changing it.
    switch (platform::openWithoutLinks(f, path, QIODevice::Append, &why, &err)) {
        case platform::LinkSafeOpen::Opened:
            break;
        case platform::LinkSafeOpen::NotPlain:
            fail(QStringLiteral("nie można dopisać do %1: nie jest zwykłym plikiem (jest dowiązaniem, urządzeniem lub "
                                "kolejką)")
                     .arg(QDir::toNativeSeparators(path)));
        case platform::LinkSafeOpen::Failed:
            fail(QStringLiteral("nie można otworzyć %1: %2")
                     .arg(QDir::toNativeSeparators(path), data::fileErrorReason(err)));
    }
    if (bytes.isEmpty()) return;
    // Cleared so the errno read after a short write belongs to that write.
    errno = 0;
    // Unbuffered: a write that fails (a full disk) fails here, with its reason, not at close.
    if (f.write(bytes) != bytes.size()) {
        const int e = errno;
        fail(QStringLiteral("nie można dopisać do %1: %2")
                 .arg(QDir::toNativeSeparators(path), data::fileErrorReason(e)));
    }
}

}  // namespace

// Anything but a restore is written as an export, and parseLogLine likewise reads any kind text
// but the restore one as an export.
QString kindText(EntryKind kind) { return kind == EntryKind::Restore ? kKindRestore : kKindExport; }

QString methodText(Method method) { return method == Method::ByJst ? kMethodJst : kMethodUnits; }

QString formatLogLine(const LogLine& line) {
    // Report and state lines are tested first, so whatever is left must be an owner line.
    if (const auto* r = std::get_if<ReportLogLine>(&line)) return reportLineText(*r);
    if (const auto* s = std::get_if<StateLogLine>(&line))
        return joined({kStateLine, QString::number(s->number), s->applied ? kStateApplied : kStateNotApplied, s->when,
                       QString::fromLatin1(s->recordDigest.toHex())});
    const auto& o = std::get<OwnerLogLine>(line);
    return joined({kOwnerLine, QString::number(o.number), o.change});
}

std::optional<LogLine> parseLogLine(const QString& text) {
    // Splitting comes before unescaping, so only a real separator ends a field and escaped ones
    // are restored inside it.
    QStringList f = text.split(kSep);
    for (QString& field : f) field = unescaped(field);
    // State and owner lines are told apart by their first field, where a report line has its time.
    if (f.size() >= 3 && f[0] == kStateLine) {
        StateLogLine s;
        s.number = f[1].toInt();
        s.applied = f[2] == kStateApplied;
        s.when = f.value(3);
        // A missing fifth field gives an empty digest.
        s.recordDigest = QByteArray::fromHex(f.value(4).toLatin1());
        return s;
    }
    // Fields from the third on are joined back with the separator, so an owner change holding an
    // unescaped ';' is kept whole.
    if (f.size() >= 3 && f[0] == kOwnerLine) return OwnerLogLine{f[1].toInt(), f.mid(2).join(kSep)};
    // Any other line with fewer than thirteen fields is not a report line and readLog drops it.
    if (f.size() < 13) return std::nullopt;
    ReportLogLine r;
    r.when = f[0];
    r.systemUser = f[1];
    r.user = f[2];
    r.idJst = f[3].toInt();
    r.rok = f[4];
    r.okres = f[5];
    r.report.table = f[6];
    r.report.idSpraw = f[7].toInt();
    r.report.idJb = f[8].toInt();
    r.report.inserted = f[9].toInt();
    r.report.setToPlan = f[10].toInt();
    r.report.setToZero = f[11].toInt();
    r.report.versionReset = f[12] == QLatin1String("1");
    // The report name follows the table: a table ending in D2 gives the incomes report, any other
    // the expenses report.
    r.report.name = r.report.table.endsWith(QLatin1String("D2")) ? kIncomesReport : kExpensesReport;
    // The entry fields are read only when all five are present and the number is positive;
    // otherwise they keep ReportLogLine's defaults.
    if (f.size() >= 18 && f[13].toInt() > 0) {
        r.number = f[13].toInt();
        r.kind = f[14] == kKindRestore ? EntryKind::Restore : EntryKind::Export;
        r.restores = f[15].toInt();
        r.copyFolder = f[16];
        // An unknown method text leaves the method unset.
        if (f[17] == kMethodJst)
            r.method = Method::ByJst;
        else if (f[17] == kMethodUnits)
            r.method = Method::ByUnits;
        r.pending = f.size() >= 19 && f[18] == kPendingMark;
    }
    return r;
}

QVector<LogLine> readLog(const QString& recordsDir) {
    QVector<LogLine> out;
    // Splitting on CRLF skips empty lines, and lines parseLogLine rejects are dropped.
    for (const QString& text : logText(recordsDir).split(kLineEnd, Qt::SkipEmptyParts))
        if (auto line = parseLogLine(text)) out << std::move(*line);
    return out;
}

void appendLog(const QString& recordsDir, const QVector<LogLine>& lines) {
    QString text;
    for (const LogLine& l : lines) text += formatLogLine(l) + kLineEnd;
    appendToLog(recordsDir, text.toUtf8());
}

// Throws the same errors an append would, without writing anything.
void checkLogWritable(const QString& recordsDir) { appendToLog(recordsDir, {}); }

QVector<HistoryEntry> readHistory(const QString& recordsDir) {
    QVector<HistoryEntry> out;
    const QString copiesPath = historyCopiesPath(recordsDir);
    const QDir copies(copiesPath);
    // When the copies path is not a plain directory, no entry's copy counts as existing, though
    // copyDir is still set.
    const bool plainCopies = platform::nameKind(copiesPath) == platform::NameKind::Directory;
    const QVector<LogLine> lines = readLog(recordsDir);
    // Copy folders without a record, oldest first: the copies of entries logged before numbering.
    QStringList oldCopies;
    for (const QString& name : copyFolders(copiesPath)) {
        const QDir copy(copies.filePath(name));
        if (platform::nameKind(copy.filePath(kStoreName)) == platform::NameKind::Missing &&
            platform::nameKind(copy.filePath(kLandedManifestName)) == platform::NameKind::Missing)
            oldCopies << name;
    }
    // counter holds the highest number seen, so unnumbered groups number on from it: two old
    // groups, a #5 entry, then an old group get 1, 2, 5 and 6.
    int counter = 0;
    QString lastGroup;
    QHash<int, int> byNumber;  // entry number -> its place in out
    for (const LogLine& line : lines) {
        if (const auto* s = std::get_if<StateLogLine>(&line)) {
            // Settles the entry of that number logged before it.
            const auto at = byNumber.constFind(s->number);
            // A state line for a number never logged, or for an entry already settled, is ignored;
            // the first one settling a pending entry wins.
            if (at == byNumber.constEnd()) continue;
            HistoryEntry& e = out[*at];
            if (e.state != EntryState::Pending) continue;
            e.state = s->applied ? EntryState::Applied : EntryState::NotApplied;
            if (e.state == EntryState::Applied) e.manifestDigest = s->recordDigest;
            // Clearing lastGroup makes the next report line start a new entry even if its key
            // matches the group before the state line.
            lastGroup.clear();
            continue;
        }
        const auto* f = std::get_if<ReportLogLine>(&line);
        if (!f) continue;
        const bool numbered = f->number > 0;
        // Lines before numbering belong together while their date, users and context agree.
        const QString group =
            numbered ? QStringLiteral("#%1").arg(f->number)
                     : QStringList{f->when, f->systemUser, f->user, QString::number(f->idJst), f->rok, f->okres}.join(
                           QLatin1Char('\n'));
        // A new entry starts on the first report line and whenever the group key changes;
        // consecutive lines with one key add to the last entry.
        if (out.isEmpty() || group != lastGroup) {
            HistoryEntry e;
            // A time not in ISO form gives an invalid QDateTime whose stamp below is empty, and
            // then no old copy matches it.
            e.when = QDateTime::fromString(f->when, Qt::ISODate);
            e.systemUser = f->systemUser;
            e.user = f->user;
            e.idJst = f->idJst;
            e.rok = f->rok;
            e.okres = f->okres;
            if (numbered) {
                e.number = f->number;
                e.kind = f->kind;
                e.restores = f->restores;
                // Only a plain folder name inside the copies: never a path the log would lead us along.
                if (isCopyFolderName(f->copyFolder))
                    e.copyDir = copies.filePath(f->copyFolder);
                else
                    e.problem = QStringLiteral("folder kopii \"%1\" nie jest nazwą folderu w %2")
                                    .arg(f->copyFolder, kCopiesName);
                e.method = f->method;
                e.newFormat = true;
                if (f->pending) e.state = EntryState::Pending;
            } else {
                e.number = counter + 1;
                // The latest copy made not after the logged time.
                const QString stamp = e.when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
                // oldCopies runs oldest first, so the last folder whose first 15 characters sort
                // at or before the stamp wins; this is a text comparison relying on the
                // yyyyMMdd-HHmmss prefix.
                for (const QString& c : oldCopies)
                    if (c.left(15) <= stamp) e.copyDir = copies.filePath(c);
            }
            counter = std::max(counter, e.number);
            e.copyExists =
                !e.copyDir.isEmpty() && plainCopies && platform::nameKind(e.copyDir) == platform::NameKind::Directory;
            // A repeated number overwrites its byNumber place, so a later state line settles the
            // newest entry with that number.
            byNumber.insert(e.number, int(out.size()));
            out << e;
            lastGroup = group;
        }
        // Every report line, first of its group or not, adds its report to the entry just started
        // or continued.
        out.last().reports << f->report;
    }
    // Once all lines are read, each applied restore marks the entry it restores, only one with a
    // lower number; a pending or unapplied restore marks nothing.
    for (HistoryEntry& e : out)
        if (e.kind == EntryKind::Restore && e.state == EntryState::Applied)
            for (HistoryEntry& t : out)
                if (t.number == e.restores && e.number > t.number) t.restoredBy = e.number;
    return out;
}

}  // namespace wertal::exporting
