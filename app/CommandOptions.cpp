/*
 * Implements the command reader declared in the header. parseArguments walks the words once and
 * sorts them into the positional arguments and the option values of a ParsedArguments, which lets
 * only this function fill them. usageText lays out each declaration's synopsis, cut between
 * options into lines of about 100 characters, with its description below.
 */
#include "app/CommandOptions.h"

namespace wertal::app {

// For example: "wertal demo KATALOG [--reporting paradox|firebird] [--size small|large|capital]".
// A flag appears as "[--check]".
QString CommandDeclaration::synopsis() const {
    QStringList words{QStringLiteral("wertal")};
    if (!name.isEmpty()) words << name;
    words << arguments;
    for (const OptionDeclaration& o : options)
        words << (o.flag() ? QStringLiteral("[%1]").arg(o.name) : QStringLiteral("[%1 %2]").arg(o.name, o.valueName));
    return words.join(QLatin1Char(' '));
}

ParseResult parseArguments(const CommandDeclaration& declaration, const QStringList& words) {
    ParseResult r;
    // Returns the result with ok false. The arguments and values read so far stay in it.
    const auto fail = [&r](const QString& error) {
        r.ok = false;
        r.error = error;
        return r;
    };
    bool optionsEnded = false;
    for (int i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        // A lone "-" counts as an argument. After "--", every word counts as an argument.
        const bool looksLikeOption = !optionsEnded && w.startsWith(QLatin1Char('-')) && w != QLatin1String("-");
        if (!looksLikeOption) {
            // For example, demo declares one argument, so "wertal demo a b" fails on "b".
            if (r.args.m_arguments.size() >= declaration.arguments.size())
                return fail(QStringLiteral("Nadmiarowy argument: %1").arg(w));
            r.args.m_arguments << w;
            continue;
        }
        if (w == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Help does not stop the walk: a later unknown option still fails. Only the
        // missing-argument check is skipped.
        if (w == QLatin1String("-h") || w == QLatin1String("--help")) {
            r.help = true;
            continue;
        }
        const int eq = w.indexOf(QLatin1Char('='));
        // Split at the first '=', so "--password=a=b" gives the value "a=b".
        const QString name = eq < 0 ? w : w.left(eq);
        const OptionDeclaration* option = nullptr;
        for (const OptionDeclaration& o : declaration.options)
            if (o.name == name) option = &o;
        if (!option) return fail(QStringLiteral("Nieznana opcja: %1").arg(w));
        // Giving an option twice is refused whichever spelling was used each time.
        if (r.args.m_values.contains(name)) return fail(QStringLiteral("Opcja %1 została podana dwa razy").arg(name));
        QString value;
        if (option->flag()) {
            if (eq >= 0) return fail(QStringLiteral("Opcja %1 nie przyjmuje wartości: %2").arg(name, w));
        } else if (eq >= 0) {
            value = w.mid(eq + 1);
        } else if (i + 1 < words.size() && !words[i + 1].startsWith(QLatin1String("--"))) {
            value = words[++i];
        } else {
            return fail(QStringLiteral("Brak wartości opcji %1 (%1 %2)").arg(name, option->valueName));
        }
        // An empty value, as in "--user=" or an empty next word, is refused with the same message
        // as a missing one.
        if (!option->flag() && value.isEmpty())
            return fail(QStringLiteral("Brak wartości opcji %1 (%1 %2)").arg(name, option->valueName));
        r.args.m_values.insert(name, value);
    }
    if (r.help) {
        r.ok = true;
        return r;
    }
    // Names the first missing argument by its usage name.
    if (r.args.m_arguments.size() < declaration.arguments.size())
        return fail(QStringLiteral("Brak argumentu %1").arg(declaration.arguments[r.args.m_arguments.size()]));
    r.ok = true;
    return r;
}

QString usageText(const QVector<CommandDeclaration>& commands) {
    constexpr int kWidth = 100;
    const QString indent(QStringLiteral("        "));
    QString text = QStringLiteral("Użycie:\n");
    for (const CommandDeclaration& c : commands) {
        // The synopsis wraps between options, never inside one.
        const QString s = c.synopsis();
        QStringList pieces;
        int start = 0;
        // Each piece starts at a '['. The check i > start avoids an empty piece before the first
        // one. The first piece is "wertal", the command and its arguments.
        for (int i = 0; i < s.size(); ++i)
            if (s[i] == QLatin1Char('[') && i > start) {
                pieces << s.mid(start, i - start).trimmed();
                start = i;
            }
        pieces << s.mid(start).trimmed();
        QString line = QStringLiteral("  ");
        bool lineEmpty = true;
        for (const QString& p : pieces) {
            // A piece moves to a new line, indented eight spaces, when it would push the line past
            // 100. A single piece longer than that still stays whole on its own line.
            if (!lineEmpty && line.size() + 1 + p.size() > kWidth) {
                text += line + QLatin1Char('\n');
                line = indent;
                lineEmpty = true;
            }
            if (!lineEmpty) line += QLatin1Char(' ');
            line += p;
            lineEmpty = false;
        }
        text += line + QLatin1Char('\n');
        text += indent + c.description + QLatin1Char('\n');
    }
    return text;
}

}  // namespace wertal::app
