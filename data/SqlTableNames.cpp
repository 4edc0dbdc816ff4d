/*
 * Finds the table names an SQL statement refers to by splitting it into tokens and scanning them.
 * tokens drops whitespace and comments, unquotes quoted names, and reduces string and numeric
 * literals to tokens that can never be a name. tablesNamedBy then looks after each FROM, JOIN,
 * UPDATE and INTO for a name, possibly schema-qualified. For FROM it also walks a comma list,
 * skipping aliases and parenthesised parts. Finally the finds are sorted by position and repeats
 * are dropped.
 */
#include "data/SqlTableNames.h"

#include <QPair>
#include <QSet>
#include <QVector>

#include <algorithm>

namespace wertal::data {

namespace {

struct Token {
    enum Kind { Word, Quoted, Punct, Literal } kind;
    QString text;  // a quoted name unquoted; a word as written
};

// Any character above ASCII starts and continues a word, so names in other scripts read as words.
bool wordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; }
bool wordPart(QChar c) { return wordStart(c) || c.isDigit() || c == QLatin1Char('$'); }

QVector<Token> tokens(const QString& sql) {
    QVector<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Only a bracket has a different closing character; each quote closes with itself.
    auto closing = [&](QChar open) { return open == QLatin1Char('[') ? QLatin1Char(']') : open; };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            // An unclosed block comment runs to the end of the text. A line comment stops at its
            // newline, which the next pass skips as space.
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // A doubled quote inside stands for itself; brackets cannot be doubled.
            const QChar close = closing(c);
            QString text;
            ++i;
            // An unclosed quote takes the rest of the text as its contents. For example, 'it''s'
            // gives the literal it's, while [a]]b] ends at the first ] and leaves ]b] to be read
            // on.
            while (i < n) {
                if (sql[i] == close) {
                    if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                        text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql[i++];
            }
            // A single-quoted string becomes a Literal and so is never taken as a name; double
            // quotes, backquotes and brackets make a Quoted name.
            out.append({c == QLatin1Char('\'') ? Token::Literal : Token::Quoted, text});
        } else if (wordStart(c)) {
            const qsizetype start = i;
            while (i < n && wordPart(sql[i])) ++i;
            out.append({Token::Word, sql.mid(start, i - start)});
        } else if (c.isDigit()) {
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('.'))) ++i;
            // A number and any letters and dots after it (1.5e3, 12abc) become one Literal with no
            // text.
            out.append({Token::Literal, QString()});
        } else {
            // Any other character, such as a comma, dot or parenthesis, becomes a one-character
            // Punct.
            out.append({Token::Punct, QString(c)});
            ++i;
        }
    }
    return out;
}

bool isWord(const Token& t, const char* word) {
    // Only Word tokens match, ignoring case, so a quoted "from" is a name, not the keyword.
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Words that may follow a table of a FROM list and so are no alias.
bool clauseWord(const Token& t) {
    static const char* const words[] = {"WHERE",  "GROUP",   "ORDER",   "LIMIT",  "HAVING",    "WINDOW", "JOIN",
                                        "LEFT",   "RIGHT",   "FULL",    "INNER",  "OUTER",     "CROSS",  "NATURAL",
                                        "ON",     "USING",   "UNION",   "EXCEPT", "INTERSECT", "SET",    "VALUES",
                                        "SELECT", "DEFAULT", "INDEXED", "NOT",    "RETURNING", "AS"};
    for (const char* w : words)
        if (isWord(t, w)) return true;
    return false;
}

// A quoted token is always a name, even if it spells a clause word.
bool isName(const Token& t) { return t.kind == Token::Quoted || (t.kind == Token::Word && !clauseWord(t)); }

}  // namespace

QStringList tablesNamedBy(const QString& sql) {
    const QVector<Token> t = tokens(sql);
    const int n = int(t.size());
    // Past the end, at gives an empty Punct, so looking one or two tokens ahead never indexes
    // outside the tokens.
    auto at = [&](int i) { return i < n ? t[i] : Token{Token::Punct, QString()}; };
    auto punct = [&](int i, char c) { return i < n && t[i].kind == Token::Punct && t[i].text == QLatin1Char(c); };
    QVector<QPair<int, QString>> found;  // by the position of the name's token
    for (int i = 0; i < n; ++i) {
        const bool from = isWord(t[i], "FROM");
        if (!from && !isWord(t[i], "JOIN") && !isWord(t[i], "UPDATE") && !isWord(t[i], "INTO")) continue;
        if (from && i > 0 && isWord(t[i - 1], "DISTINCT")) continue;  // "a IS DISTINCT FROM b"
        int j = i + 1;
        // This skips OR and the word after it; INSERT OR REPLACE INTO is reached through INTO
        // instead.
        if (isWord(at(j), "OR")) j += 2;  // UPDATE OR REPLACE ...
        // Past a parenthesised part: a subquery or a table function's arguments, whose own
        // tables the outer loop finds.
        auto skipParentheses = [&] {
            if (!punct(j, '(')) return;
            // Nesting is counted from the opening parenthesis; an unbalanced one runs j to the
            // end, where nothing more is found.
            for (int depth = 0; j < n; ++j) {
                if (punct(j, '(')) ++depth;
                if (punct(j, ')') && --depth == 0) {
                    ++j;
                    return;
                }
            }
        };
        for (;;) {
            if (punct(j, '(')) {
                skipParentheses();
            } else {
                // The list ends at the first token that is no name, such as a clause word, a
                // literal or punctuation.
                if (!isName(at(j))) break;
                QString name = t[j].text;
                ++j;
                bool wanted = true;
                // With a schema, the name after the dot is taken but kept only if the schema is
                // main: main.b gives b, and aux.c gives nothing.
                if (punct(j, '.') && isName(at(j + 1))) {
                    wanted = name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0;
                    name = t[j + 1].text;
                    j += 2;
                }
                if (wanted) found.append({j - 1, name});
                // After a FROM table, parentheses hold a table function's arguments and are passed
                // over.
                if (from) skipParentheses();
            }
            // JOIN, UPDATE and INTO name a single table; only FROM goes on through a comma list.
            if (!from) break;
            // An alias is skipped, with or without AS: in FROM a AS x, b the x is passed over and
            // b is read next.
            if (isWord(at(j), "AS"))
                j += 2;
            else if (isName(at(j)))
                ++j;
            if (!punct(j, ',')) break;
            ++j;
        }
    }
    // Names are found keyword by keyword. In FROM (SELECT ... FROM s) AS q, t, the name t is
    // appended before s, so sorting by token position restores the statement's order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    QSet<QString> seen;
    // Repeats are dropped by exact text, so two names differing only in case are both kept.
    for (const auto& [at, name] : std::as_const(found))
        if (!seen.contains(name)) {
            seen.insert(name);
            out.append(name);
        }
    return out;
}

}  // namespace wertal::data
