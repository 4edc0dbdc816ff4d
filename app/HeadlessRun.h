#pragma once
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include "app/CommandOptions.h"
#include "compare/Classification.h"
#include "session/CheckData.h"
#include "session/CheckSession.h"

// What the command-line commands share: output streams, messages on standard error, and the
// walk through the wizard's pages up to the check page.
namespace wertal::app {

QTextStream& out();
QTextStream& err();

class ConsoleUserInterface : public UserInterface {
public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    void showInfo(const QString& text) override;
};

// "--name VALUE" or "--name=VALUE"; empty when absent.
QString optionValue(const QStringList& args, const QString& name);
// Prints the message on standard error and gives exit code 2.
int badArgument(const QString& text);

// The choices of `wertal check` and `wertal export`.
struct Selection {
    QString windir, year, period, method;
    QStringList unitTypes;
    QSet<int> reports, units;  // empty: every report / every mapped unit
    ClassFilter show;
};

// The options of the selection, shared by `wertal check` and `wertal export`.
QVector<OptionDeclaration> selectionOptions();
// Reads the selection from checked arguments. Gives 0, or 2 after printing the message.
int parseSelection(const ParsedArguments& args, Selection& sel);

// The Windows directory given by --windir, or empty; a --windir that is not a directory is
// an error. Gives 0, or 2 after printing the message.
int checkWindowsDirOption(const ParsedArguments& args, QString& windir);

// The declaration of a command by its word (empty: the wizard); nullptr when unknown.
const CommandDeclaration* commandDeclaration(const QString& name);
// Checks args (the command word first) against the command's declaration. False when the
// command must not run: exitCode is then 0 after --help (usage printed) or 2 after an error
// (message and usage on standard error).
bool parseCommandArguments(const QStringList& args, ParsedArguments& parsed, int& exitCode);

// A compared row as `wertal check` prints it: its fields joined by ';'.
QString checkLine(const ComparisonRow& r);
// Compared rows as `wertal check` prints them, each checkLine and a line feed in UTF-8,
// written straight into bytes: a capital's per-unit check prints half a million.
class CheckLineWriter {
public:
    void append(QByteArray& out, const ComparisonRow& r);

private:
    // The rows of one unit follow each other and share its name's text.
    QString m_unitName;
    QByteArray m_unitNameUtf8;
};

// Start-up, then the wizard's pages in order up to the check page. Gives 0 when the
// comparison may be shown, 1 after a start-up or database failure (message printed), 2 for a
// bad year, period or unit type (message printed), 3 when the check page refuses to go on.
// summary gets the check page's lines.
int runToCheckPage(CheckSession& session, const Selection& sel, QStringList& summary);

}  // namespace wertal::app
