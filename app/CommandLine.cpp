#include <QDir>
#include <QTextStream>
#include <cstdio>

#include "app/WertalMain.h"
#include "config/Settings.h"
#include "config/WindowsPaths.h"
#include "data/dmWertalMain.h"
#include "data/paradox/paradox.h"
#include "demo/DemoInstallation.h"

namespace wertal::app {
namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Messages of the data module go to standard error, one per line.
class ConsoleUserInterface : public UserInterface {
public:
    void showMessage(const QString& text) override { err() << text << Qt::endl; }
    void showError(const QString& text) override { err() << text << Qt::endl; }
    void showInfo(const QString& text) override { err() << text << Qt::endl; }
};

QString optionValue(const QStringList& args, const QString& name) {
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) return args[i + 1];
        if (args[i].startsWith(name + QLatin1Char('='))) return args[i].mid(name.size() + 1);
    }
    return {};
}

int usage() {
    err() << "Użycie:\n"
             "  wertal                                   kreator porównania planu ze sprawozdaniami\n"
             "  wertal context [--windir KATALOG]        kontekst pracy (JST, rok, okres) po uruchomieniu\n"
             "  wertal demo KATALOG [--reporting firebird|paradox]\n"
             "                                           instalacja demonstracyjna w KATALOGU\n"
             "  wertal table PLIK [--password HASŁO] [--check]\n"
             "                                           pola i wiersze tabeli Paradox (CSV), kontrola spójności\n";
    return 2;
}

int runContext(const QStringList& args) {
    setCommandLineWindowsDir(optionValue(args, QStringLiteral("--windir")));
    ConsoleUserInterface ui;
    TdtmWertalMain dm(ui, Settings::load());
    if (dm.DataModuleCreate() != TdtmWertalMain::Startup::Ready) return 1;
    const auto& m = dm.memMain;
    out() << "JST: " << m.text(QStringLiteral("NAZWA")) << '\n'
          << "Kod GUS: " << m.text(QStringLiteral("WK")) << ' ' << m.text(QStringLiteral("PK")) << ' '
          << m.text(QStringLiteral("GK")) << ' ' << m.text(QStringLiteral("GT")) << ' ' << m.text(QStringLiteral("PT")) << '\n'
          << "Typ: " << m.text(QStringLiteral("TYP")) << '\n'
          << "REGON: " << m.text(QStringLiteral("REGON")) << '\n'
          << "Rok budżetowy: " << m.text(QStringLiteral("RokFull")) << '\n'
          << "Okres: " << m.text(QStringLiteral("OKRES")) << " (" << dm.qrOkresD.text(QStringLiteral("OkresTekst")) << ")\n";
    out().flush();
    return 0;
}

int runDemo(const QStringList& args) {
    if (args.size() < 2 || args[1].startsWith(QLatin1Char('-'))) return usage();
    demo::Options o;
    o.dir = args[1];
    const QString reporting = optionValue(args, QStringLiteral("--reporting"));
    if (reporting == QLatin1String("paradox")) o.reporting = demo::ReportingKind::Paradox;
    else if (reporting.isEmpty() || reporting == QLatin1String("firebird")) o.reporting = demo::ReportingKind::Firebird;
    else return usage();
    const Settings s = Settings::load();
    o.sessionPassword = s.sessionPassword();
    o.adminUser = s.adminUser();
    o.adminPassword = s.adminPassword();
    try {
        demo::writeDemoInstallation(o);
    } catch (const std::exception& e) {
        err() << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    out() << "Instalacja demonstracyjna zapisana w " << QDir(o.dir).absolutePath() << "\n"
          << "Katalog Windows: " << demo::windowsDirOf(o.dir) << "\n";
    out().flush();
    return 0;
}

}  // namespace

int runCommandLine(const QStringList& args) {
    if (args.isEmpty()) return usage();
    const QString cmd = args[0];
    if (cmd == QLatin1String("context")) return runContext(args);
    if (cmd == QLatin1String("demo")) return runDemo(args);
    if (cmd == QLatin1String("table")) {
        int rc = paradox::runTableCommand(args.mid(1), out(), err());
        out().flush();
        err().flush();
        return rc;
    }
    return usage();
}

}  // namespace wertal::app
