#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>
#include <variant>

#include "export/HistoryRecord.h"

namespace wertal::exporting {

// The lines of the export log (WERTAL_EKSPORT.LOG), fields separated by ';', lines by CR LF.
// Written and read only here.

// One changed report of an entry. Lines written before entries were numbered end after the
// report's fields (number 0, no copy folder, no method).
struct ReportLogLine {
    QString when;  // ISO date and time
    QString systemUser, user;
    int idJst = 0;
    QString rok, okres;
    ReportSummary report;  // its name is not logged: told by the table
    int number = 0;
    EntryKind kind = EntryKind::Export;
    int restores = 0;
    QString copyFolder;
    std::optional<Method> method;
    bool pending = false;  // written before the commit, to be settled by a state line
};

// Settles a pending entry: "STAN;number;zapisany|niezapisany;date-time;SHA-256 of its record".
struct StateLogLine {
    int number = 0;
    bool applied = false;
    QString when;
    QByteArray recordDigest;
};

// A table file the entry's commit gave a new owner: "WLASCICIEL;number;what changed".
struct OwnerLogLine {
    int number = 0;
    QString change;
};

using LogLine = std::variant<ReportLogLine, StateLogLine, OwnerLogLine>;

// The line's text without its line break. A ';', '%' or line break inside a value is written
// %3B, %25, %0D, %0A, so that every value reads back as it was.
QString formatLogLine(const LogLine& line);
// None for a line that is none of the three (too few fields).
std::optional<LogLine> parseLogLine(const QString& text);

// Every line of the log in order; none when there is no log. Throws std::runtime_error when
// the log is not a plain file (a link, a device) or cannot be read.
QVector<LogLine> readLog(const QString& recordsDir);
// Appends lines as one write, never through a link; throws std::runtime_error saying why.
void appendLog(const QString& recordsDir, const QVector<LogLine>& lines);
// Throws std::runtime_error, saying why, when the log cannot be appended to; writes nothing.
void checkLogWritable(const QString& recordsDir);

// The text of an entry's kind and method as the log and the history name them.
QString kindText(EntryKind kind);
QString methodText(Method method);

// Every entry of the log in order, numbered; old log lines (without number and copy) too.
// Throws std::runtime_error as readLog does.
QVector<HistoryEntry> readHistory(const QString& recordsDir);

}  // namespace wertal::exporting
