/*
 * Turns ":NAME" parameters into positional marks and gives Connection a default row-by-row read
 * built on query().
 */
#include "data/Connection.h"

namespace wertal::data {

PreparedText parseNamedParameters(const QString& sql) {
    PreparedText out;
    out.sql.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // Inside quotes a colon is never a parameter: in "A = ':X'" the text stays as written and
        // no name is recorded.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted literal or identifier is copied whole; a doubled quote stays inside it.
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote such as 'it''s' is skipped as a pair so the scan does not
                    // stop early; an unclosed quote runs to the end of the text.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.sql += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            // A line comment without a newline runs to the end of the text.
            if (j < 0) j = n - 1;
            out.sql += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n - 1 : j + 1;
            out.sql += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_'))) ++j;
            // "WHERE A = :ID OR B = :ID" yields "WHERE A = ? OR B = ?" with names ["ID", "ID"],
            // one entry for each mark.
            out.names << sql.mid(i + 1, j - i - 1);
            out.sql += QLatin1Char('?');
            // The loop's ++i then lands on the first character after the name.
            i = j - 1;
        } else {
            out.sql += c;
        }
    }
    return out;
}

QVector<ColumnInfo> Connection::forEachRow(const QString& sql, const QVector<QVariant>& params,
                                           const RowVisitor& each) {
    // This base version gathers the whole result with query() before handing rows over, so columns
    // come back even when there is no row.
    ResultSet rs = query(sql, params);
    for (auto& row : rs.rows) each(rs.columns, row);
    return rs.columns;
}

}  // namespace wertal::data
