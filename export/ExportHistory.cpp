#include "export/ExportHistory.h"
#include "data/TableNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSaveFile>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <stdexcept>

#include "data/Connection.h"
#include "data/FileCopy.h"
#include "session/CheckData.h"
#include "domain/BudgetTerms.h"
#include "export/ExportRecords.h"
#include "data/FieldNames.h"
#include "platform/DurableFiles.h"
#include "platform/FileLock.h"
#include "platform/LinkSafeFiles.h"

namespace wertal::exporting {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

const QString& kCopies = kCopiesName;
const QString& kLog = kLogName;
// The log's last field on a line written before the commit, and the first field of a line that
// settles an entry: "STAN;number;state;date-time;SHA-256 of the manifest".
const QString kPendingMark = QStringLiteral("oczekuje");
const QString kStateLine = QStringLiteral("STAN");
const QString kStateApplied = QStringLiteral("zapisany");
const QString kStateNotApplied = QStringLiteral("niezapisany");
// A table file the entry's commit gave a new owner: "WLASCICIEL;number;what changed".
const QString kOwnerLine = QStringLiteral("WLASCICIEL");
const QChar kKeySep(0x1f);

QString keyText(const QJsonArray& values) {
    QStringList parts;
    for (const QJsonValue& v : values) parts << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return parts.join(kKeySep);
}

int columnIndex(const QVector<data::ColumnInfo>& columns, const QString& name) {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int nameIndex(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QJsonArray stringArray(const QStringList& list) {
    QJsonArray a;
    for (const QString& s : list) a << s;
    return a;
}

QStringList stringList(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& s : v.toArray()) out << s.toString();
    return out;
}

// The manifest is written piece by piece, in the very form QJsonDocument gives the whole
// document: a copy of a capital's rows would otherwise be held twice more as one text.

QByteArray indent(int level) { return QByteArray(4 * level, ' '); }

// Qt's indented text of v as a value at nesting level `level` (its first line starts where the
// value does, the following ones are indented for that level), without a final line break.
QByteArray jsonText(const QJsonValue& v, int level) {
    const QByteArray doc = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Indented);
    // "[\n" + the value at level 1, its first line indented too + "\n]\n"
    const QByteArray inner = doc.mid(2 + 4, doc.size() - 2 - 4 - 3);
    if (level == 1) return inner;
    QByteArray out;
    out.reserve(inner.size());
    const QList<QByteArray> lines = inner.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (i == 0)
            out += lines[i];
        else
            out += '\n' + (level > 0 ? indent(level - 1) + lines[i] : lines[i].mid(4));
    }
    return out;
}

// The rows of a group, keyed by position, as QJsonObject orders its keys; render gives a
// row's text at the level of its values.
template <class Rows, class Render>
void writeRowsWith(QIODevice& f, const Rows& rows, int level, Render render) {
    if (rows.isEmpty()) {
        f.write(jsonText(QJsonObject(), level));
        return;
    }
    QJsonObject order;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) order.insert(it.key(), QJsonValue());
    const QStringList keys = order.keys();
    f.write("{\n");
    for (int i = 0; i < keys.size(); ++i) {
        f.write(indent(level + 1) + jsonText(keys[i], 0) + ": " + render(rows.value(keys[i]), level + 1) +
                (i + 1 < keys.size() ? ",\n" : "\n"));
    }
    f.write(indent(level) + "}");
}

void writeRows(QIODevice& f, const QHash<QString, QJsonArray>& rows, int level) {
    writeRowsWith(f, rows, level, [](const QJsonArray& row, int at) { return jsonText(row, at); });
}

// Rows held as compact JSON text until written: far smaller than as QJsonArray, which matters
// for the report of a whole JST.
using CompactRows = QHash<QString, QByteArray>;

void writeCompactRows(QIODevice& f, const CompactRows& rows, int level) {
    writeRowsWith(f, rows, level,
                  [](const QByteArray& row, int at) { return jsonText(QJsonDocument::fromJson(row).array(), at); });
}

// Writes text, putting what write() gives for each placeholder (a string value in the text) in its place.
void writeFilled(QIODevice& f, const QByteArray& text, const QVector<QPair<QString, std::function<void()>>>& fills) {
    qsizetype from = 0;
    for (const auto& [placeholder, write] : fills) {
        const QByteArray quoted = jsonText(placeholder, 0);
        const qsizetype at = text.indexOf(quoted, from);
        if (at < 0) fail(QStringLiteral("Nie można zapisać pliku %1").arg(kManifestName));
        f.write(text.constData() + from, at - from);
        write();
        from = at + quoted.size();
    }
    f.write(text.constData() + from, text.size() - from);
}

QHash<QString, QJsonArray> rowsFrom(const QJsonValue& v) {
    QHash<QString, QJsonArray> out;
    const QJsonObject o = v.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) out.insert(it.key(), it.value().toArray());
    return out;
}

QJsonObject hashesObject(const QHash<QString, QByteArray>& h) {
    QJsonObject o;
    for (auto it = h.constBegin(); it != h.constEnd(); ++it)
        o.insert(it.key(), QString::fromLatin1(it.value().toHex()));
    return o;
}

QHash<QString, QByteArray> hashesFrom(const QJsonValue& v) {
    QHash<QString, QByteArray> out;
    const QJsonObject o = v.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        out.insert(it.key(), QByteArray::fromHex(it.value().toString().toLatin1()));
    return out;
}

QByteArray fileHash(const QString& path) {
    QFile f;
    if (platform::openWithoutLinks(f, path, QIODevice::ReadOnly) != platform::LinkSafeOpen::Opened) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// The plain files of a copy folder (never a link), by name.
QStringList plainFiles(const QString& dir) {
    QStringList out;
    const QDir d(dir);
    for (const QString& file : d.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name))
        if (platform::nameKind(d.filePath(file)) == platform::NameKind::RegularFile) out << file;
    return out;
}

// The copy folders of the history by name: plain directories with a copy folder's name.
QStringList copyFolders(const QDir& copies) {
    QStringList out;
    // WERTAL_KOPIE itself a link: nothing in it is ours.
    if (platform::nameKind(copies.path()) != platform::NameKind::Directory) return out;
    for (const QString& name : copies.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (isCopyFolderName(name) && platform::nameKind(copies.filePath(name)) == platform::NameKind::Directory)
            out << name;
    return out;
}

}  // namespace

bool isCopyFolderName(const QString& name) {
    static const QRegularExpression stamp(QStringLiteral("^\\d{8}-\\d{6}(-\\d+){0,2}$"));
    return stamp.match(name).hasMatch();
}

QByteArray historyFileHash(const QString& path) { return fileHash(path); }

QJsonValue encodeValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QJsonValue::Null;
    if (v.userType() == qMetaTypeId<Decimal>()) return QStringLiteral("m:") + v.value<Decimal>().toString();
    switch (v.typeId()) {
        case QMetaType::QDate:
            return QStringLiteral("d:") + v.toDate().toString(Qt::ISODate);
        case QMetaType::QDateTime:
            return QStringLiteral("s:") + v.toDateTime().toString(Qt::ISODateWithMs);
        case QMetaType::QTime:
            return QStringLiteral("h:") + v.toTime().toString(Qt::ISODateWithMs);
        case QMetaType::Bool:
            return QStringLiteral("b:") + (v.toBool() ? QLatin1Char('1') : QLatin1Char('0'));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return QStringLiteral("i:") + v.toString();
        case QMetaType::Double:
        case QMetaType::Float:
            return QStringLiteral("f:") + QString::number(v.toDouble(), 'g', 17);
        case QMetaType::QByteArray:
            return QStringLiteral("x:") + QString::fromLatin1(v.toByteArray().toHex());
        default:
            return QStringLiteral("t:") + v.toString();
    }
}

QVariant decodeValue(const QJsonValue& v) {
    if (v.isNull()) return {};
    const QString s = v.toString();
    const QString body = s.mid(2);
    const char16_t tag = s.isEmpty() ? u'\0' : s.at(0).unicode();
    switch (tag) {
        case 'm':
            return QVariant::fromValue(Decimal::parse(body).value_or(Decimal()));
        case 'd':
            return QDate::fromString(body, Qt::ISODate);
        case 's':
            return QDateTime::fromString(body, Qt::ISODateWithMs);
        case 'h':
            return QTime::fromString(body, Qt::ISODateWithMs);
        case 'b':
            return body == QLatin1String("1");
        case 'i':
            return body.toLongLong();
        case 'f':
            return body.toDouble();
        case 'x':
            return QByteArray::fromHex(body.toLatin1());
        default:
            return body;
    }
}

namespace {

[[noreturn]] void damaged(const QString& copyDir) {
    fail(QStringLiteral("plik %1 w kopii %2 jest uszkodzony").arg(kManifestName, copyDir));
}

ChangeRecord recordFromText(const QByteArray& text, const QString& copyDir) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) damaged(copyDir);
    const QJsonObject o = doc.object();
    ChangeRecord r;
    r.number = o.value(QStringLiteral("number")).toInt();
    r.kind = o.value(QStringLiteral("kind")).toString();
    r.restores = o.value(QStringLiteral("restores")).toInt();
    r.database = o.value(QStringLiteral("database")).toString();
    r.when = o.value(QStringLiteral("when")).toString();
    r.systemUser = o.value(QStringLiteral("systemUser")).toString();
    r.user = o.value(QStringLiteral("user")).toString();
    r.idJst = o.value(QStringLiteral("idJst")).toInt();
    r.rok = o.value(QStringLiteral("rok")).toString();
    r.okres = o.value(QStringLiteral("okres")).toString();
    r.method = o.value(QStringLiteral("method")).toString();
    r.complete = o.value(QStringLiteral("complete")).toBool();
    for (const QJsonValue& v : o.value(QStringLiteral("reports")).toArray()) {
        const QJsonObject ro = v.toObject();
        ReportSummary s;
        s.table = ro.value(QStringLiteral("table")).toString();
        s.name = ro.value(QStringLiteral("name")).toString();
        s.idSpraw = ro.value(QStringLiteral("idSpraw")).toInt();
        s.idJb = ro.value(QStringLiteral("idJb")).toInt();
        s.inserted = ro.value(QStringLiteral("inserted")).toInt();
        s.setToPlan = ro.value(QStringLiteral("setToPlan")).toInt();
        s.setToZero = ro.value(QStringLiteral("setToZero")).toInt();
        s.versionReset = ro.value(QStringLiteral("versionReset")).toBool();
        r.reports << s;
    }
    for (const QJsonValue& v : o.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject go = v.toObject();
        RowGroup g;
        g.table = go.value(QStringLiteral("table")).toString();
        g.label = go.value(QStringLiteral("label")).toString();
        g.whereColumns = stringList(go.value(QStringLiteral("whereColumns")));
        g.whereValues = go.value(QStringLiteral("whereValues")).toArray();
        g.keyColumns = stringList(go.value(QStringLiteral("keyColumns")));
        g.keys = stringList(go.value(QStringLiteral("keys")));
        g.columns = stringList(go.value(QStringLiteral("columns")));
        g.before = rowsFrom(go.value(QStringLiteral("before")));
        g.after = rowsFrom(go.value(QStringLiteral("after")));
        if (g.table.isEmpty() || g.whereColumns.size() != g.whereValues.size()) damaged(copyDir);
        r.groups << g;
    }
    r.filesBefore = hashesFrom(o.value(QStringLiteral("filesBefore")));
    r.filesAfter = hashesFrom(o.value(QStringLiteral("filesAfter")));
    r.rowCopies = hashesFrom(o.value(QStringLiteral("rowCopies")));
    if (r.number <= 0 || (r.kind != kKindExport && r.kind != kKindRestore)) damaged(copyDir);
    return r;
}

// Where a value stands in a file: its first byte and the byte after its last; none: -1.
struct FileSpan {
    qint64 from = -1, to = -1;
};

// A manifest's text with every group's rows left out (written {}), and where each group's rows
// stand in the file: read in one pass, holding none of the rows.
struct ManifestOutline {
    QByteArray text;
    QVector<FileSpan> beforeRows, afterRows;  // per group, in order
};

ManifestOutline outlineManifest(QFile& f, const QString& copyDir) {
    struct Level {
        bool object;
        bool groups;  // the manifest's array of groups
    };
    ManifestOutline out;
    QVector<Level> open;
    bool inString = false, escaped = false, expectKey = false, readingKey = false;
    QByteArray key, lastKey;  // keys are short: only their first bytes are kept
    int skipDepth = -1;       // the depth at which the rows being left out started; -1: copying
    bool skippingBefore = false;
    qint64 at = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty()) damaged(copyDir);
        qsizetype copyFrom = 0;
        for (qsizetype i = 0; i < chunk.size(); ++i, ++at) {
            const char c = chunk[i];
            if (inString) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    inString = false;
                    if (readingKey) lastKey = key;
                } else if (readingKey && key.size() < 16) {
                    key += c;
                }
                continue;
            }
            switch (c) {
                case '"':
                    inString = true;
                    readingKey = expectKey && skipDepth < 0;
                    expectKey = false;
                    key.clear();
                    break;
                case '{':
                case '[': {
                    if (c == '{' && skipDepth < 0 && open.size() == 2 && open[1].groups) {
                        out.beforeRows.append(FileSpan());
                        out.afterRows.append(FileSpan());
                    }
                    const bool rows = skipDepth < 0 && open.size() == 3 && open[1].groups && open[2].object &&
                                      (lastKey == "before" || lastKey == "after");
                    if (rows) {
                        out.text.append(chunk.constData() + copyFrom, i - copyFrom);
                        out.text += "{}";
                        skipDepth = int(open.size());
                        skippingBefore = lastKey == "before";
                        (skippingBefore ? out.beforeRows : out.afterRows).last().from = at;
                    }
                    open.push_back({c == '{', c == '[' && open.size() == 1 && lastKey == "groups"});
                    expectKey = c == '{';
                    break;
                }
                case '}':
                case ']':
                    if (open.isEmpty()) damaged(copyDir);
                    open.pop_back();
                    expectKey = false;
                    if (skipDepth == int(open.size())) {
                        (skippingBefore ? out.beforeRows : out.afterRows).last().to = at + 1;
                        skipDepth = -1;
                        copyFrom = i + 1;
                    }
                    break;
                case ',':
                    expectKey = !open.isEmpty() && open.back().object;
                    break;
                default:
                    break;
            }
        }
        if (skipDepth < 0) out.text.append(chunk.constData() + copyFrom, chunk.size() - copyFrom);
    }
    if (!open.isEmpty() || inString) damaged(copyDir);
    return out;
}

// The rows of one group read from where the outline found them.
QHash<QString, QJsonArray> rowsAt(QFile& f, FileSpan span, const QString& copyDir) {
    if (span.from < 0) return {};
    if (!f.seek(span.from)) damaged(copyDir);
    const QByteArray text = f.read(span.to - span.from);
    if (text.size() != span.to - span.from) damaged(copyDir);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) damaged(copyDir);
    return rowsFrom(doc.object());
}

// The manifest without its rows and where they stand; the file stays open to read them from.
ChangeRecord outlinedRecord(QFile& f, const QString& copyDir, ManifestOutline& outline) {
    switch (platform::openWithoutLinks(f, QDir(copyDir).filePath(kManifestName), QIODevice::ReadOnly)) {
        case platform::LinkSafeOpen::Opened:
            break;
        case platform::LinkSafeOpen::NotPlain:
            fail(QStringLiteral("plik %1 w kopii %2 nie jest zwykłym plikiem (dowiązanie lub urządzenie)")
                     .arg(kManifestName, copyDir));
        case platform::LinkSafeOpen::Failed:
            fail(QStringLiteral("brak pliku %1 w kopii %2").arg(kManifestName, copyDir));
    }
    outline = outlineManifest(f, copyDir);
    ChangeRecord r = recordFromText(outline.text, copyDir);
    if (outline.beforeRows.size() != r.groups.size()) damaged(copyDir);
    return r;
}

}  // namespace

// Group by group: the whole text of a capital's manifest is not held beside its rows.
ChangeRecord readManifest(const QString& copyDir) {
    QFile f;
    ManifestOutline outline;
    ChangeRecord r = outlinedRecord(f, copyDir, outline);
    for (int i = 0; i < r.groups.size(); ++i) {
        r.groups[i].before = rowsAt(f, outline.beforeRows[i], copyDir);
        r.groups[i].after = rowsAt(f, outline.afterRows[i], copyDir);
    }
    return r;
}

namespace {

// Gives the i-th group as it is to be written; a caller may fill its rows just then, so that it
// holds one report's rows at a time.
using GroupToWrite = std::function<const RowGroup&(int)>;
// Writes the rows of the i-th group in place of those the group holds.
using RowsText = std::function<void(QIODevice&, int)>;

// beforeReplacing runs once the text is written, before it takes the manifest's place.
void writeManifestFile(const QString& copyDir, const ChangeRecord& r, const GroupToWrite& groupAt,
                       const RowsText& afterText, const RowsText& beforeText,
                       const std::function<void()>& beforeReplacing = {}) {
    // The entry's number leads, so that it is read without reading the rows (manifestNumber);
    // the rest is the object as QJsonDocument writes it.
    QJsonObject o;
    o.insert(QStringLiteral("kind"), r.kind);
    o.insert(QStringLiteral("restores"), r.restores);
    o.insert(QStringLiteral("database"), r.database);
    o.insert(QStringLiteral("when"), r.when);
    o.insert(QStringLiteral("systemUser"), r.systemUser);
    o.insert(QStringLiteral("user"), r.user);
    o.insert(QStringLiteral("idJst"), r.idJst);
    o.insert(QStringLiteral("rok"), r.rok);
    o.insert(QStringLiteral("okres"), r.okres);
    o.insert(QStringLiteral("method"), r.method);
    o.insert(QStringLiteral("complete"), r.complete);
    QJsonArray reports;
    for (const ReportSummary& s : r.reports)
        reports << QJsonObject{
            {QStringLiteral("table"), s.table},         {QStringLiteral("name"), s.name},
            {QStringLiteral("idSpraw"), s.idSpraw},     {QStringLiteral("idJb"), s.idJb},
            {QStringLiteral("inserted"), s.inserted},   {QStringLiteral("setToPlan"), s.setToPlan},
            {QStringLiteral("setToZero"), s.setToZero}, {QStringLiteral("versionReset"), s.versionReset}};
    o.insert(QStringLiteral("reports"), reports);
    const QString groupsHere = QStringLiteral("\x01groups\x01");
    const QString beforeHere = QStringLiteral("\x01before\x01"), afterHere = QStringLiteral("\x01after\x01");
    o.insert(QStringLiteral("groups"), r.groups.isEmpty() ? QJsonValue(QJsonArray()) : QJsonValue(groupsHere));
    o.insert(QStringLiteral("filesBefore"), hashesObject(r.filesBefore));
    o.insert(QStringLiteral("filesAfter"), hashesObject(r.filesAfter));
    o.insert(QStringLiteral("rowCopies"), hashesObject(r.rowCopies));
    // Written whole or not at all: a manifest cut short by a crash would read as damaged.
    QSaveFile f(QDir(copyDir).filePath(kManifestName));
    errno = 0;
    if (!f.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2: %3")
                 .arg(kManifestName, copyDir, platform::writeFailureReason(f.fileName(), errno, 1)));
    const auto writeGroups = [&] {
        f.write("[\n");
        for (int i = 0; i < r.groups.size(); ++i) {
            const RowGroup& g = groupAt(i);
            const QJsonObject rest{{QStringLiteral("table"), g.table},
                                   {QStringLiteral("label"), g.label},
                                   {QStringLiteral("whereColumns"), stringArray(g.whereColumns)},
                                   {QStringLiteral("whereValues"), g.whereValues},
                                   {QStringLiteral("keyColumns"), stringArray(g.keyColumns)},
                                   {QStringLiteral("keys"), stringArray(g.keys)},
                                   {QStringLiteral("columns"), stringArray(g.columns)},
                                   {QStringLiteral("before"), beforeHere},
                                   {QStringLiteral("after"), afterHere}};
            f.write(indent(2));
            writeFilled(f, jsonText(rest, 2),
                        {{afterHere, [&] { afterText ? afterText(f, i) : writeRows(f, g.after, 3); }},
                         {beforeHere, [&] { beforeText ? beforeText(f, i) : writeRows(f, g.before, 3); }}});
            f.write(i + 1 < r.groups.size() ? ",\n" : "\n");
        }
        f.write(indent(1) + "]");
    };
    f.write("{\n" + indent(1) + jsonText(QStringLiteral("number"), 0) + ": " + QByteArray::number(r.number) + ",\n");
    writeFilled(f, QJsonDocument(o).toJson(QJsonDocument::Indented).mid(2),
                r.groups.isEmpty() ? QVector<QPair<QString, std::function<void()>>>{}
                                   : QVector<QPair<QString, std::function<void()>>>{{groupsHere, writeGroups}});
    if (beforeReplacing) beforeReplacing();
    if (f.error() != QFileDevice::NoError || !f.commit()) {
        // Qt often keeps no reason for a buffered write that failed; a full disk is told as such.
        const int err = errno;
        fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2: %3")
                 .arg(kManifestName, copyDir, platform::writeFailureReason(f.fileName(), err, f.size())));
    }
}

}  // namespace

void writeManifest(const QString& copyDir, const ChangeRecord& r) {
    writeManifestFile(copyDir, r, [&](int i) -> const RowGroup& { return r.groups[i]; }, {}, {});
}

int manifestNumber(const QString& copyDir) {
    QFile f;
    if (platform::openWithoutLinks(f, QDir(copyDir).filePath(kManifestName), QIODevice::ReadOnly) !=
        platform::LinkSafeOpen::Opened)
        return 0;
    // Written by this program the number is on the second line; a manifest written whole by
    // QJsonDocument has it among the top-level keys, after the rows: read line by line.
    static const QRegularExpression line(QStringLiteral("^    \"number\": (\\d+),?\\s*$"));
    while (!f.atEnd()) {
        const QByteArray l = f.readLine(1 << 16);
        if (!l.startsWith("    \"number\"")) continue;
        const auto m = line.match(QString::fromLatin1(l));
        if (m.hasMatch()) return m.captured(1).toInt();
    }
    return 0;
}

int nextEntryNumber(const QString& recordsDir) {
    int highest = 0;
    for (const HistoryEntry& e : readHistory(recordsDir)) highest = std::max(highest, e.number);
    const QDir copies(QDir(recordsDir).filePath(kCopies));
    for (const QString& name : copyFolders(copies)) highest = std::max(highest, manifestNumber(copies.filePath(name)));
    return highest + 1;
}

QString groupShapeProblem(const RowGroup& g) {
    const bool unit = g.table == table::JBD2 || g.table == table::JBW2 || g.table == table::JBSPRAWOZD ||
                      g.table == table::JBSPRAWAKT;
    QStringList where{field::IDSPRAW, field::ID_JST};
    if (unit) where << field::ID_JB;
    QStringList key;
    if (g.table == table::D2 || g.table == table::W2 || g.table == table::JBD2 || g.table == table::JBW2) {
        key = QStringList{field::DZIAL, field::ROZDZIAL, field::PAR, field::PAR4};
    } else if (table::versionTables(unit).contains(g.table)) {
        where << field::ROK << field::OKRES << field::OKRES2;
    } else {
        return QStringLiteral("tabela \"%1\" nie należy do tabel, które zmienia eksport").arg(g.table);
    }
    if (g.whereColumns != where || g.whereValues.size() != where.size())
        return QStringLiteral("nieprawidłowe kolumny warunku (%1)").arg(g.whereColumns.join(QLatin1Char(',')));
    if (g.keyColumns != key)
        return QStringLiteral("nieprawidłowe kolumny pozycji (%1)").arg(g.keyColumns.join(QLatin1Char(',')));
    return {};
}

namespace {

// Two encoded values that stand for the same key value; an empty text and no value are one, as
// the export's statements take them.
bool sameKeyValue(const QJsonValue& a, const QJsonValue& b) {
    if (a == b) return true;
    const QVariant x = decodeValue(a), y = decodeValue(b);
    const QString xs = x.isNull() ? QString() : x.toString(), ys = y.isNull() ? QString() : y.toString();
    return xs == ys && !(xs.isEmpty() && (x.typeId() == QMetaType::QByteArray || y.typeId() == QMetaType::QByteArray));
}

}  // namespace

QString groupRowsProblem(const RowGroup& g, const ChangeRecord& record) {
    QVector<int> whereAt, keyAt;
    for (const QString& c : g.whereColumns) {
        whereAt << nameIndex(g.columns, c);
        if (whereAt.last() < 0) return QStringLiteral("brak kolumny %1").arg(c);
    }
    for (const QString& c : g.keyColumns) {
        keyAt << nameIndex(g.columns, c);
        if (keyAt.last() < 0) return QStringLiteral("brak kolumny %1").arg(c);
    }
    // The group's report is one of the entry's, of its JST.
    const int idSpraw = decodeValue(g.whereValues.at(0)).toInt();
    const int idJb = g.whereColumns.contains(field::ID_JB) ? decodeValue(g.whereValues.at(2)).toInt() : 0;
    bool ours = decodeValue(g.whereValues.at(1)).toInt() == record.idJst;
    bool listed = false;
    for (const ReportSummary& r : record.reports) listed = listed || (r.idSpraw == idSpraw && r.idJb == idJb);
    if (!ours || !listed) return QStringLiteral("sprawozdanie spoza tej pozycji");
    // Every row is of that report and of the position it is kept under.
    for (const QString& k : g.keys)
        for (const QHash<QString, QJsonArray>* rows : {&g.before, &g.after}) {
            const auto it = rows->constFind(k);
            if (it == rows->constEnd()) continue;
            const QJsonArray& row = *it;
            if (row.size() != g.columns.size()) return QStringLiteral("wiersz o innej liczbie kolumn");
            for (int i = 0; i < whereAt.size(); ++i)
                if (!sameKeyValue(row.at(whereAt[i]), g.whereValues.at(i)))
                    return QStringLiteral("wiersz innego sprawozdania (%1)").arg(g.whereColumns[i]);
            QJsonArray key;
            for (int i : keyAt) key << row.at(i);
            if (keyText(key) != k) return QStringLiteral("wiersz innej pozycji niż %1").arg(k);
        }
    for (auto it = g.before.constBegin(); it != g.before.constEnd(); ++it)
        if (!g.keys.contains(it.key())) return QStringLiteral("wiersz spoza pozycji tej zmiany");
    for (auto it = g.after.constBegin(); it != g.after.constEnd(); ++it)
        if (!g.keys.contains(it.key())) return QStringLiteral("wiersz spoza pozycji tej zmiany");
    return {};
}

namespace {

// Reads the rows of a group's report as they stand now and hands each position concerned to
// `keep` with its encoded values (false: the position was handed already); sets the group's
// columns. Row by row: a report of a whole JST is too large to hold twice.
void readGroupRows(data::Connection& db, RowGroup& g, const std::function<bool(const QString&, QJsonArray&&)>& keep) {
    // The table and the columns of the conditions go into SQL: only the ones this program writes.
    const QString shape = groupShapeProblem(g);
    if (!shape.isEmpty()) fail(QStringLiteral("%1: %2").arg(g.label, shape));
    QStringList conditions;
    QVector<QVariant> params;
    for (int i = 0; i < g.whereColumns.size(); ++i) {
        conditions << g.whereColumns[i] + QStringLiteral("=?");
        params << decodeValue(g.whereValues[i]);
    }
    const QSet<QString> wanted(g.keys.cbegin(), g.keys.cend());
    QVector<int> keyAt;
    bool located = false;
    const auto locateKey = [&](const QVector<data::ColumnInfo>& columns) {
        for (const QString& k : g.keyColumns) {
            const int i = columnIndex(columns, k);
            if (i < 0) fail(QStringLiteral("Tabela %1 nie ma kolumny %2").arg(g.table, k));
            keyAt << i;
        }
        located = true;
    };
    const QVector<data::ColumnInfo> columns = db.forEachRow(
        QStringLiteral("SELECT * FROM %1 WHERE %2")
            .arg(db.tableReference(g.table), conditions.join(QStringLiteral(" AND "))),
        params, [&](const QVector<data::ColumnInfo>& columns, QVector<QVariant>& row) {
            if (!located) locateKey(columns);
            QJsonArray key;
            for (int i : keyAt) key << encodeValue(row[i]);
            const QString k = keyText(key);
            if (!wanted.contains(k)) return;
            QJsonArray values;
            for (const QVariant& v : row) values << encodeValue(v);
            if (!keep(k, std::move(values)))
                fail(QStringLiteral("%1: pozycja występuje w tabeli %2 więcej niż raz").arg(g.label, g.table));
        });
    if (!located) locateKey(columns);
    g.columns.clear();
    for (const data::ColumnInfo& c : columns) g.columns << c.name;
}

CompactRows readCompactRows(data::Connection& db, RowGroup& g) {
    CompactRows rows;
    readGroupRows(db, g, [&](const QString& k, QJsonArray&& values) {
        if (rows.contains(k)) return false;
        rows.insert(k, QJsonDocument(values).toJson(QJsonDocument::Compact));
        return true;
    });
    return rows;
}

// Reads each group's rows as they stand now just before the group is written, dropping the
// previous group's: one report's rows are held at a time.
class RowsReadAsWritten {
public:
    RowsReadAsWritten(data::Connection& db, const ChangeRecord& record) : m_db(db), m_record(record) {}
    const RowGroup& group(int i) {
        m_current = m_record.groups[i];
        m_rows = readCompactRows(m_db, m_current);
        return m_current;
    }
    void write(QIODevice& f) const { writeCompactRows(f, m_rows, 3); }

private:
    data::Connection& m_db;
    const ChangeRecord& m_record;
    RowGroup m_current;
    CompactRows m_rows;
};

}  // namespace

void captureRows(data::Connection& db, QVector<RowGroup>& groups, bool after) {
    for (RowGroup& g : groups) {
        QHash<QString, QJsonArray>& target = after ? g.after : g.before;
        target.clear();
        readGroupRows(db, g, [&](const QString& k, QJsonArray&& values) {
            if (target.contains(k)) return false;
            target.insert(k, values);
            return true;
        });
    }
}

QHash<QString, QByteArray> tableFileHashes(const data::Connection& db, const QStringList& tables) {
    QHash<QString, QByteArray> out;
    for (const QString& path : db.tableFiles(tables)) out.insert(QFileInfo(path).fileName(), fileHash(path));
    return out;
}

QHash<QString, QByteArray> copiedFileHashes(const QString& copyDir) {
    QHash<QString, QByteArray> out;
    const QDir d(copyDir);
    for (const QString& file : plainFiles(copyDir)) {
        if (file == kManifestName || file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) continue;
        out.insert(file, fileHash(d.filePath(file)));
    }
    return out;
}

QHash<QString, QByteArray> rowCopyHashes(const QString& copyDir) {
    QHash<QString, QByteArray> out;
    const QDir d(copyDir);
    for (const QString& file : plainFiles(copyDir))
        if (file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) out.insert(file, fileHash(d.filePath(file)));
    return out;
}

QString reportLabel(const QString& table, int idSpraw, int idJb) {
    QString s = QStringLiteral("%1 (IDSPRAW %2").arg(table).arg(idSpraw);
    if (idJb) s += QStringLiteral(", jednostka %1").arg(idJb);
    return s + QLatin1Char(')');
}

void recordExportBefore(CheckData& dm, const QString& copyDir, int number, const QString& user,
                        const QVector<ReportSummary>& reports, const QVector<ExportedRow>& rows) {
    ChangeRecord r;
    r.number = number;
    r.user = user;
    r.kind = kKindExport;
    r.database = dm.DB->kind();
    r.when = QDateTime::currentDateTime().toString(Qt::ISODate);
    r.systemUser = qEnvironmentVariable("USERNAME");
    if (r.systemUser.isEmpty()) r.systemUser = qEnvironmentVariable("USER");
    const CheckContext& ctx = dm.context();
    r.idJst = ctx.jst().id;
    r.rok = ctx.year().code();
    r.okres = ctx.period().code;
    const int okres2 = ctx.period().subNumber;
    r.method = ctx.byJst() ? QStringLiteral("jst") : QStringLiteral("units");
    r.reports = reports;
    // The positions of each report, gathered in one pass over the rows in their order.
    auto reportKey = [](const QString& table, int idSpraw, int idJb) {
        return QStringLiteral("%1|%2|%3").arg(table).arg(idSpraw).arg(idJb);
    };
    QHash<QString, QStringList> positions;
    QSet<QString> seen;
    for (const ExportedRow& row : rows) {
        const QString report = reportKey(row.table, row.idSpraw, row.idJb);
        const QString k = keyText(
            QJsonArray{encodeValue(row.dzial), encodeValue(row.rozdzial), encodeValue(row.par), encodeValue(row.par4)});
        const QString both = report + QLatin1Char('\n') + k;
        if (seen.contains(both)) continue;
        seen.insert(both);
        positions[report] << k;
    }
    for (const ReportSummary& s : reports) {
        RowGroup g;
        g.table = s.table;
        g.label = reportLabel(s.table, s.idSpraw, s.idJb);
        g.whereColumns = QStringList{field::IDSPRAW, field::ID_JST};
        g.whereValues = QJsonArray{encodeValue(s.idSpraw), encodeValue(r.idJst)};
        if (s.idJb) {
            g.whereColumns << field::ID_JB;
            g.whereValues << encodeValue(s.idJb);
        }
        g.keyColumns = QStringList{field::DZIAL, field::ROZDZIAL, field::PAR, field::PAR4};
        g.keys = positions.value(reportKey(s.table, s.idSpraw, s.idJb));
        r.groups << g;
        if (!s.versionReset) continue;
        // The header and the report list row whose version the export sets to 0.
        for (const QString& t : table::versionTables(s.idJb != 0)) {
            RowGroup h;
            h.table = t;
            h.label = reportLabel(t, s.idSpraw, s.idJb);
            h.whereColumns = QStringList{field::IDSPRAW, field::ID_JST};
            h.whereValues = QJsonArray{encodeValue(s.idSpraw), encodeValue(r.idJst)};
            if (s.idJb) {
                h.whereColumns << field::ID_JB;
                h.whereValues << encodeValue(s.idJb);
            }
            h.whereColumns << field::ROK << field::OKRES << field::OKRES2;
            h.whereValues << encodeValue(r.rok) << encodeValue(r.okres) << encodeValue(okres2);
            h.keys << QString();
            r.groups << h;
        }
    }
    // A copy of rows has no table files: its list stays empty, and the rows' text has its own.
    r.filesBefore = copiedFileHashes(copyDir);
    r.rowCopies = rowCopyHashes(copyDir);
    RowsReadAsWritten now(*dm.DB, r);
    writeManifestFile(
        copyDir, r, [&](int i) -> const RowGroup& { return now.group(i); }, {},
        [&](QIODevice& f, int) { now.write(f); });
}

namespace {

// Copies the rows that stand in `span` of the manifest open in `from` to `to` as they are.
void copySpan(QFile& from, QIODevice& to, FileSpan span, const QString& copyDir) {
    if (span.from < 0) return writeRows(to, {}, 3);
    if (!from.seek(span.from)) damaged(copyDir);
    for (qint64 left = span.to - span.from; left > 0;) {
        const QByteArray part = from.read(std::min<qint64>(left, 1 << 20));
        if (part.isEmpty()) damaged(copyDir);
        to.write(part);
        left -= part.size();
    }
}

// Rewrites the manifest report by report: the rows before (and, unless read now, the rows
// after) are copied from the file as it is, those read now for one report at a time.
ChangeRecord rewriteManifest(data::Connection& db, const QString& copyDir, bool readAfterNow, bool complete) {
    QFile old;
    ManifestOutline outline;
    ChangeRecord r = outlinedRecord(old, copyDir, outline);
    if (complete) {
        QStringList tables;
        for (const QString& f : r.filesBefore.keys()) tables << QFileInfo(f).completeBaseName();
        r.filesAfter = tableFileHashes(db, tables);
    }
    r.complete = complete;
    RowsReadAsWritten now(db, r);
    const auto copied = [&](const QVector<FileSpan>& spans) {
        return [&old, &spans, &copyDir](QIODevice& f, int i) { copySpan(old, f, spans[i], copyDir); };
    };
    writeManifestFile(
        copyDir, r,
        [&](int i) -> const RowGroup& {
            if (readAfterNow) return now.group(i);
            return r.groups[i];
        },
        readAfterNow ? RowsText([&](QIODevice& f, int) { now.write(f); }) : RowsText(copied(outline.afterRows)),
        copied(outline.beforeRows),
        // On Windows a file still open cannot be replaced.
        [&] { old.close(); });
    return r;
}

}  // namespace

ChangeFound changeInTables(data::Connection& db, const QString& copyDir) {
    QFile f;
    ManifestOutline outline;
    const ChangeRecord r = outlinedRecord(f, copyDir, outline);
    // A position the change altered tells on which side the tables are: as the change left it,
    // or as it was. One changed since by someone else tells neither.
    bool asLeft = false, asBefore = false;
    // One report's rows at a time, as the manifest was written.
    for (int i = 0; i < r.groups.size(); ++i) {
        RowGroup g = r.groups[i];
        const QHash<QString, QJsonArray> before = rowsAt(f, outline.beforeRows[i], copyDir);
        const QHash<QString, QJsonArray> after = rowsAt(f, outline.afterRows[i], copyDir);
        QHash<QString, QJsonArray> now;
        readGroupRows(db, g, [&](const QString& k, QJsonArray&& values) {
            if (now.contains(k)) return false;
            now.insert(k, values);
            return true;
        });
        const auto same = [&](const QHash<QString, QJsonArray>& rows, const QString& k) {
            return now.contains(k) == rows.contains(k) && (!rows.contains(k) || now[k] == rows[k]);
        };
        for (const QString& k : g.keys) {
            if (same(before, k) && same(after, k)) continue;  // the change left it as it was
            if (same(after, k)) asLeft = true;
            if (same(before, k)) asBefore = true;
        }
    }
    if (asLeft == asBefore) return asLeft ? ChangeFound::Neither : ChangeFound::After;
    return asLeft ? ChangeFound::After : ChangeFound::Before;
}

ChangeRecord readManifestHeader(const QString& copyDir) {
    QFile f;
    ManifestOutline outline;
    return outlinedRecord(f, copyDir, outline);
}

void recordRowsAfter(data::Connection& db, const QString& copyDir) { rewriteManifest(db, copyDir, true, false); }

QByteArray completeManifest(data::Connection& db, const QString& copyDir) {
    rewriteManifest(db, copyDir, false, true);
    return fileHash(QDir(copyDir).filePath(kManifestName));
}

QString logFields(const ChangeRecord& r, const QString& copyDir) {
    return QStringLiteral(";%1;%2;%3;%4;%5")
        .arg(r.number)
        .arg(r.kind)
        .arg(r.restores ? QString::number(r.restores) : QString())
        .arg(QFileInfo(copyDir).fileName(), r.method);
}

QString recordAfter(data::Connection& db, const QString& copyDir) {
    return logFields(rewriteManifest(db, copyDir, true, true), copyDir);
}

void pruneCopies(const QString& recordsDir, int keep) {
    if (keep <= 0) return;
    const QDir copies(QDir(recordsDir).filePath(kCopies));
    if (platform::nameKind(copies.path()) != platform::NameKind::Directory) return;
    // Newest first: by entry number where the copy has one, else by the folder's date and time
    // (copies made before entries were numbered are older than every numbered one).
    struct Copy {
        int number;
        QString name;
    };
    QVector<Copy> all;
    for (const QString& name : copyFolders(copies)) all << Copy{manifestNumber(copies.filePath(name)), name};
    std::sort(all.begin(), all.end(), [](const Copy& a, const Copy& b) {
        return a.number != b.number ? a.number > b.number : a.name > b.name;
    });
    for (int i = keep; i < all.size(); ++i) {
        // A copy another process is still making is its own.
        platform::DirectoryLock inMaking;
        if (inMaking.take(copies.filePath(all[i].name), false) != platform::DirectoryLock::Outcome::Taken) continue;
        QDir(copies.filePath(all[i].name)).removeRecursively();
    }
}

namespace {

// The log's text; empty when there is no log. A log that is a link or not a plain file is
// never read: what it names is not ours.
QString logText(const QString& recordsDir) {
    const QString path = QDir(recordsDir).filePath(kLog);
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

}  // namespace

QVector<HistoryEntry> readHistory(const QString& recordsDir) {
    QVector<HistoryEntry> out;
    const QDir copies(QDir(recordsDir).filePath(kCopies));
    const bool plainCopies = platform::nameKind(copies.path()) == platform::NameKind::Directory;
    const QStringList lines = logText(recordsDir).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Copy folders without a manifest, oldest first: the copies of entries logged before numbering.
    QStringList oldCopies;
    for (const QString& name : copyFolders(copies))
        if (platform::nameKind(copies.filePath(name + QLatin1Char('/') + kManifestName)) == platform::NameKind::Missing)
            oldCopies << name;
    int counter = 0;
    QString lastGroup;
    QHash<int, int> byNumber;  // entry number -> its place in out
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(';'));
        if (f.size() >= 3 && f[0] == kStateLine) {
            // Settles the entry of that number logged before it.
            const auto at = byNumber.constFind(f[1].toInt());
            if (at == byNumber.constEnd()) continue;
            HistoryEntry& e = out[*at];
            if (e.state != EntryState::Pending) continue;
            e.state = f[2] == kStateApplied ? EntryState::Applied : EntryState::NotApplied;
            if (e.state == EntryState::Applied) e.manifestDigest = QByteArray::fromHex(f.value(4).toLatin1());
            lastGroup.clear();
            continue;
        }
        if (f.size() < 13) continue;
        const bool numbered = f.size() >= 18 && f[13].toInt() > 0;
        const QString group = numbered ? QStringLiteral("#") + f[13] : f.mid(0, 6).join(QLatin1Char(';'));
        if (out.isEmpty() || group != lastGroup) {
            HistoryEntry e;
            e.when = QDateTime::fromString(f[0], Qt::ISODate);
            e.systemUser = f[1];
            e.user = f[2];
            e.idJst = f[3].toInt();
            e.rok = f[4];
            e.okres = f[5];
            if (numbered) {
                e.number = f[13].toInt();
                e.kind = f[14];
                e.restores = f[15].toInt();
                // Only a plain folder name inside the copies: never a path the log would lead us along.
                if (isCopyFolderName(f[16]))
                    e.copyDir = copies.filePath(f[16]);
                else
                    e.problem = QStringLiteral("folder kopii \"%1\" nie jest nazwą folderu w %2").arg(f[16], kCopies);
                e.method = f[17];
                e.newFormat = true;
                if (f.size() >= 19 && f[18] == kPendingMark) e.state = EntryState::Pending;
            } else {
                e.number = counter + 1;
                // The latest copy made not after the logged time.
                const QString stamp = e.when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
                for (const QString& c : oldCopies)
                    if (c.left(15) <= stamp) e.copyDir = copies.filePath(c);
            }
            counter = std::max(counter, e.number);
            e.copyExists =
                !e.copyDir.isEmpty() && plainCopies && platform::nameKind(e.copyDir) == platform::NameKind::Directory;
            byNumber.insert(e.number, int(out.size()));
            out << e;
            lastGroup = group;
        }
        ReportSummary s;
        s.table = f[6];
        s.idSpraw = f[7].toInt();
        s.idJb = f[8].toInt();
        s.inserted = f[9].toInt();
        s.setToPlan = f[10].toInt();
        s.setToZero = f[11].toInt();
        s.versionReset = f[12] == QLatin1String("1");
        s.name = s.table.endsWith(QLatin1String("D2")) ? kIncomesReport : kExpensesReport;
        out.last().reports << s;
    }
    for (HistoryEntry& e : out)
        if (e.kind == kKindRestore && e.state == EntryState::Applied)
            for (HistoryEntry& t : out)
                if (t.number == e.restores && e.number > t.number) t.restoredBy = e.number;
    return out;
}

QString entryTitle(const HistoryEntry& e) {
    QString s = QStringLiteral("Nr %1  %2  %3")
                    .arg(e.number)
                    .arg(e.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.kind);
    if (e.kind == kKindRestore) s += QStringLiteral(" eksportu nr %1").arg(e.restores);
    s += QStringLiteral("  użytkownik %1").arg(e.user);
    if (!e.systemUser.isEmpty()) s += QStringLiteral(" (%1)").arg(e.systemUser);
    s += QStringLiteral("  JST %1, rok %2, okres %3").arg(e.idJst).arg(e.rok, e.okres);
    if (!e.method.isEmpty())
        s += e.method == QLatin1String("jst") ? QStringLiteral(", metoda: JST")
                                              : QStringLiteral(", metoda: jednostki budżetowe");
    return s;
}

QStringList entryDetails(const HistoryEntry& e) {
    QStringList out;
    for (const ReportSummary& r : e.reports) {
        QString line = reportLabel(r.table, r.idSpraw, r.idJb) + QStringLiteral(" %1: ").arg(r.name);
        if (e.kind == kKindRestore)
            line += QStringLiteral("dopisane z powrotem %1, przywrócone %2, usunięte %3")
                        .arg(r.inserted)
                        .arg(r.setToPlan)
                        .arg(r.setToZero);
        else
            line += QStringLiteral("dopisane %1, ustawione na plan %2, wyzerowane %3")
                        .arg(r.inserted)
                        .arg(r.setToPlan)
                        .arg(r.setToZero);
        if (r.versionReset)
            line += QStringLiteral(", wersja %1")
                        .arg(e.kind == kKindRestore ? QStringLiteral("przywrócona") : QStringLiteral("ustawiona na 0"));
        out << line;
    }
    if (e.copyDir.isEmpty() || e.state == EntryState::NotApplied)
        out << QStringLiteral("Kopia: brak");
    else
        out << QStringLiteral("Kopia: %1%2")
                   .arg(QDir::toNativeSeparators(e.copyDir), e.copyExists ? QString() : QStringLiteral(" (usunięta)"));
    if (e.state == EntryState::NotApplied)
        out << QStringLiteral(
            "Niezapisana: przerwano ją przed zatwierdzeniem zmian, sprawozdania zostały bez zmian; nie ma czego "
            "przywracać");
    else if (e.state == EntryState::Pending)
        out << QStringLiteral(
            "W toku: zapis trwa w innym procesie albo nie dało się jeszcze sprawdzić, czy wszedł do sprawozdań; "
            "zostanie rozstrzygnięty przy następnym uruchomieniu");
    else if (!e.problem.isEmpty())
        out << QStringLiteral("Nie można przywrócić: wpis w dzienniku jest nieprawidłowy (%1)").arg(e.problem);
    else if (e.restoredBy)
        out << QStringLiteral("Przywrócony: nr %1").arg(e.restoredBy);
    else if (!e.newFormat)
        out << QStringLiteral(
            "Nie można przywrócić: zapisany przed prowadzeniem historii, kopia nie zawiera stanu po eksporcie");
    else if (!e.copyExists)
        out << QStringLiteral("Nie można przywrócić: kopia usunięta");
    return out;
}

namespace {

// Appends text to the log in one write, never through a link.
void appendToLog(const QString& recordsDir, const QByteArray& bytes) {
    const QString path = QDir(recordsDir).filePath(kLog);
    QFile f;
    QString why;
    int err = 0;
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
    errno = 0;
    // Unbuffered: a write that fails (a full disk) fails here, with its reason, not at close.
    if (f.write(bytes) != bytes.size()) {
        const int e = errno;
        fail(QStringLiteral("nie można dopisać do %1: %2")
                 .arg(QDir::toNativeSeparators(path), data::fileErrorReason(e)));
    }
}

}  // namespace

void appendLogLines(const QString& recordsDir, const ChangeRecord& r, const QString& extension, bool pending) {
    QString text;
    const QString end = (pending ? QLatin1Char(';') + kPendingMark : QString()) + QStringLiteral("\r\n");
    for (const ReportSummary& s : r.reports)
        text += QStringList{r.when,
                            r.systemUser,
                            r.user,
                            QString::number(r.idJst),
                            r.rok,
                            r.okres,
                            s.table,
                            QString::number(s.idSpraw),
                            QString::number(s.idJb),
                            QString::number(s.inserted),
                            QString::number(s.setToPlan),
                            QString::number(s.setToZero),
                            s.versionReset ? QStringLiteral("1") : QStringLiteral("0")}
                    .join(QLatin1Char(';')) +
                extension + end;
    appendToLog(recordsDir, text.toUtf8());
}

void appendEntryState(const QString& recordsDir, int number, bool applied, const QByteArray& manifestDigest) {
    const QString line =
        QStringList{kStateLine, QString::number(number), applied ? kStateApplied : kStateNotApplied,
                    QDateTime::currentDateTime().toString(Qt::ISODate), QString::fromLatin1(manifestDigest.toHex())}
            .join(QLatin1Char(';')) +
        QStringLiteral("\r\n");
    appendToLog(recordsDir, line.toUtf8());
}

void checkLogWritable(const QString& recordsDir) { appendToLog(recordsDir, {}); }

void appendOwnerChanges(const QString& recordsDir, int number, const QStringList& changes) {
    if (changes.isEmpty()) return;
    QString text;
    for (QString change : changes)
        text +=
            QStringList{kOwnerLine, QString::number(number), change.replace(QLatin1Char(';'), QLatin1Char(','))}.join(
                QLatin1Char(';')) +
            QStringLiteral("\r\n");
    appendToLog(recordsDir, text.toUtf8());
}

}  // namespace wertal::exporting
