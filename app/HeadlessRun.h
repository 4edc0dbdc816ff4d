#pragma once
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include "compare/Classification.h"
#include "data/dmWertalMain.h"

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

// Parses the selection options; `extra` names the options a command adds (each takes a
// value, or is a flag when listed in `flags`). Gives 0, or 2 after printing the message.
int parseSelection(const QStringList& args, const QStringList& extra, const QStringList& flags, Selection& sel);

// Start-up, then the wizard's pages in order up to the check page. Gives 0 when the
// comparison may be shown, 1 after a start-up or database failure (message printed), 2 for a
// bad year, period or unit type (message printed), 3 when the check page refuses to go on.
// summary gets the check page's lines.
int runToCheckPage(TdtmWertalMain& dm, const Selection& sel, QStringList& summary);

}  // namespace wertal::app
