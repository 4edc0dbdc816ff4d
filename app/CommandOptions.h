#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// The one reader of the program's command line: every command declares its words and options
// here and gets them back checked, so that no option is silently ignored or misread.
namespace wertal::app {

struct OptionDeclaration {
    QString name;       // "--year"
    QString valueName;  // "RRRR" in the usage; empty for a flag, which takes no value
    bool flag() const { return valueName.isEmpty(); }
};

struct CommandDeclaration {
    QString name;           // "check"; empty for the wizard (no command word)
    QStringList arguments;  // required words after the command, by their usage names ("KATALOG")
    QVector<OptionDeclaration> options;
    QString description;  // one line of the usage
    // The synopsis line of the usage: "wertal check [--year RRRR] ...".
    QString synopsis() const;
};

class ParsedArguments {
public:
    const QStringList& arguments() const { return m_arguments; }
    // True when the option was given (a flag, or an option with its value).
    bool has(const QString& option) const { return m_values.contains(option); }
    // The option's value; empty when absent.
    QString value(const QString& option) const { return m_values.value(option); }

private:
    friend struct ParseResult parseArguments(const CommandDeclaration& declaration, const QStringList& words);
    QStringList m_arguments;
    QHash<QString, QString> m_values;
};

struct ParseResult {
    bool ok = false;
    bool help = false;  // --help or -h was given: print the usage, nothing else
    QString error;      // a Polish sentence naming the faulty word when !ok
    ParsedArguments args;
};

// Reads the words after the command word. "--name value" and "--name=value" are the same;
// a flag given a value, an option without its value, an option given twice, an unknown
// option and a word beyond the declared ones are errors. "--" ends the options.
ParseResult parseArguments(const CommandDeclaration& declaration, const QStringList& words);

// The usage of the given commands, one synopsis and one description line each, wrapped.
QString usageText(const QVector<CommandDeclaration>& commands);

}  // namespace wertal::app
