// The login, export and export history dialogs offscreen: keys, texts, messages, the "Eksport
// planu" flow with its refusals, its one login per run and the rebuild afterwards, and
// "Przywróć" with its login.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QImage>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "tests/support/QtTestApplication.h"
#include "app/ProgressDialog.h"
#include "compare/Classification.h"
#include "data/FieldNames.h"
#include "domain/BudgetTerms.h"
#include "session/CheckData.h"
#include "export/ExportEngine.h"
#include "export/ExportFlow.h"
#include "export/ReportingUsers.h"
#include "export/ExportDialog.h"
#include "export/ExportHistoryDialog.h"
#include "export/LoginDialog.h"
#include "tests/export/ExportTestSupport.h"

using namespace wertal;
using namespace wertal::exporting;
using test::RecordingUserInterface;

namespace {

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_export_dialogs");

// Types text as keys; letters beyond ASCII go as key events carrying their text.
void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(w, char(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Waits (inside a modal loop) for a modal dialog of type T and acts on it.
template <class T>
void whenModal(std::function<void(T*)> act, QStringList* seen = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        if (seen) *seen << QString::fromLatin1(w->metaObject()->className());
        if (auto* d = qobject_cast<T*>(w)) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

class ExportDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { demo = test::makeDemo(demo::ReportingKind::Firebird).release(); }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }
    static test::Demo* demo;
};
test::Demo* ExportDialogs::demo = nullptr;

TEST_F(ExportDialogs, LoginDialogUpperCasesMasksAndSubmitsOnlyFromThePassword) {
    RecordingUserInterface ui;
    auto dm = test::startDataModule(demo->windir(), ui);
    ReportingUsers users(*dm);
    LoginDialog dialog(*dm);
    dialog.setUserModule(&users);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Użytkownik i Hasło"));
    EXPECT_EQ(dialog.introLabel->text(), QStringLiteral("Podaj nazwę użytkownika oraz hasło dostępu."));
    EXPECT_EQ(dialog.loginLabel->text(), QStringLiteral("Nazwa Użytkownika:"));
    EXPECT_EQ(dialog.passwordLabel->text(), QStringLiteral("Hasło dostępu:"));
    EXPECT_EQ(dialog.okButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.cancelButton->text(), QStringLiteral("Anuluj"));
    EXPECT_EQ(dialog.passwordEdit->echoMode(), QLineEdit::Password);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();

    // Enter with nothing typed moves on and submits nothing.
    dialog.loginEdit->setFocus();
    QTest::keyClick(dialog.loginEdit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(ui.messages.isEmpty());

    struct Attempt {
        const char* login;
        const char* password;
        QString message;  // empty: admitted
    };
    const Attempt attempts[] = {
        {"", "Tajne123", QStringLiteral("error: Wprowadź identyfikator użytkownika")},
        {"kowalska", "Tajne123", QStringLiteral("error: Taki użytkownik nie istnieje !")},
        {"kowalski", "tajne123", QStringLiteral("error: Błędne hasło")},
        // A password stored in a form Wertal cannot check is refused as such, not as wrong.
        {"zielińska", "9F1C03AE",
         QStringLiteral("error: Hasło tego użytkownika jest zapisane w programie Olmara w postaci, której Wertal nie "
                        "potrafi sprawdzić. Eksportu nie wykonano. Zaloguj się jako użytkownik z hasłem zapisanym "
                        "jawnie albo zmień hasło w programie Olmara.")},
        {"kowalski", "Tajne123", QString()},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.login);
        ui.messages.clear();
        dialog.loginEdit->clear();
        typeText(dialog.loginEdit, QString::fromUtf8(a.login));
        EXPECT_EQ(dialog.loginEdit->text(), QString::fromUtf8(a.login).toUpper());
        QTest::keyClick(dialog.loginEdit, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << "Enter in the user name never submits";
        EXPECT_TRUE(ui.messages.isEmpty());
        QTest::keyClicks(dialog.passwordEdit, QString::fromUtf8(a.password));
        QTest::keyClick(dialog.passwordEdit, Qt::Key_Return);
        EXPECT_TRUE(dialog.passwordEdit->text().isEmpty()) << "the password is cleared after every check";
        if (a.message.isEmpty()) {
            EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(ui.messages, QStringList{a.message});
            EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open for another try";
        }
    }
}

TEST_F(ExportDialogs, ExportDialogShowsItsTextsAndCancelWritesNothing) {
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*demo));
    const QStringList before = test::tableRows(*demo, QStringLiteral("D2"));
    ExportDialog dialog(*dm);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Eksport do porgramu Olmara"));
    EXPECT_EQ(dialog.introLabel->text(),
              QStringLiteral(
                  "Aby wyeksportować  pozycje dochodów/wydatków do programu  Olmara\n naciśnij  przycisk \"Wykonaj\""));
    EXPECT_EQ(dialog.runningLabel->text(), QStringLiteral("Trwa Eksport do programu  Olmara."));
    EXPECT_EQ(dialog.runButton->text(), QStringLiteral("Wykonaj"));
    EXPECT_EQ(dialog.cancelButton->text(), QStringLiteral("Anuluj"));
    // Before anything is written the dialog tells what "Wykonaj" would do to each report: a
    // line per report with the JST's name and the rows to add, to set and to zero, and totals.
    dialog.fillPreview();
    ASSERT_TRUE(dialog.previewReady());
    QStringList headers;
    for (int c = 0; c < dialog.previewTable->columnCount(); ++c)
        headers << dialog.previewTable->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers,
              (QStringList{QStringLiteral("Sprawozdanie"), QStringLiteral("Jednostka"), QStringLiteral("do dopisania"),
                           QStringLiteral("do ustawienia"), QStringLiteral("do wyzerowania")}));
    ASSERT_EQ(dialog.previewTable->rowCount(), 2);
    EXPECT_EQ(dialog.previewTable->item(0, 0)->text(), QStringLiteral("dochody budżetowe"));
    EXPECT_EQ(dialog.previewTable->item(1, 0)->text(), QStringLiteral("wydatki budżetowe"));
    EXPECT_EQ(dialog.previewTable->item(0, 1)->text(), dm->context().jst().name);
    int total = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 2; c < 5; ++c)
            total += dialog.previewTable->item(r, c)->text().remove(QChar(0xA0)).remove(QLatin1Char(' ')).toInt();
    EXPECT_GT(total, 0);
    EXPECT_TRUE(dialog.lblTotals->text().startsWith(QStringLiteral("Razem (sprawozdań: 2): do dopisania ")))
        << dialog.lblTotals->text().toStdString();
    EXPECT_EQ(test::tableRows(*demo, QStringLiteral("D2")), before) << "the preview writes nothing";
    dialog.show();
    EXPECT_TRUE(dialog.introLabel->isVisible());
    EXPECT_FALSE(dialog.runningLabel->isVisible());
    QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.written());
    EXPECT_EQ(test::tableRows(*demo, QStringLiteral("D2")), before);
}

// "Anuluj" pressed once "Wykonaj" runs stops the export before its first write: the reports
// stay as they were and the dialog closes without having written.
TEST_F(ExportDialogs, AnulujDuringWykonajStopsBeforeTheFirstWrite) {
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*demo));
    const QStringList before = test::tableRows(*demo, QStringLiteral("D2"));
    ExportDialog dialog(*dm);
    dialog.fillPreview();
    ASSERT_TRUE(dialog.previewReady());
    dialog.show();
    // Every turn of the loop slowed, so the dialog lets it turn at each report of the run;
    // "Anuluj" pressed as soon as the run is under way.
    QTimer slow, press;
    QObject::connect(&slow, &QTimer::timeout, [] { QThread::msleep(40); });
    bool enabledWhenPressed = false;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (!dialog.runningLabel->isVisible() || !dialog.isVisible()) return;
        press.stop();
        enabledWhenPressed = dialog.cancelButton->isEnabled();
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    });
    slow.start(0);
    press.start(0);
    QTest::mouseClick(dialog.runButton, Qt::LeftButton);
    slow.stop();
    EXPECT_TRUE(enabledWhenPressed) << "Anuluj is on until the first write";
    EXPECT_FALSE(dialog.written());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(test::tableRows(*demo, QStringLiteral("D2")), before) << "nothing written";
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
}

TEST(ExportDialogFailure, ADatabaseErrorIsShownAndNothingIsWritten) {
    auto d = test::makeDemo(demo::ReportingKind::Firebird);
    test::exec(*d, QStringLiteral("CREATE EXCEPTION E_W2_LOCKED 'wydatki zablokowane'"));
    test::exec(*d,
               QStringLiteral("CREATE TRIGGER T_W2_LOCKED FOR W2 BEFORE INSERT AS BEGIN EXCEPTION E_W2_LOCKED; END"));
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    const QStringList d2 = test::tableRows(*d, QStringLiteral("D2")), w2 = test::tableRows(*d, QStringLiteral("W2"));
    ui.messages.clear();
    ExportDialog dialog(*dm);
    dialog.show();
    QTest::mouseClick(dialog.runButton, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(QStringLiteral("error: "))) << ui.messages[0].toStdString();
    EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("wydatki zablokowane"))) << "the database's own message";
    EXPECT_FALSE(dialog.written());
    EXPECT_TRUE(dialog.isVisible()) << "left in its running state; its close control closes it";
    EXPECT_FALSE(dialog.runButton->isEnabled());
    EXPECT_FALSE(dialog.cancelButton->isEnabled());
    EXPECT_TRUE(dialog.runningLabel->isVisible());
    EXPECT_EQ(test::tableRows(*d, QStringLiteral("D2")), d2) << "the incomes written before the failure are taken back";
    EXPECT_EQ(test::tableRows(*d, QStringLiteral("W2")), w2);
}

// At city scale the dialog lists 600 reports: it still fits a 1366 x 768 desktop with its
// buttons and progress bar in view, the table scrolls inside it, and its picture is kept.
TEST_F(ExportDialogs, ExportDialogWithSixHundredReportsFitsTheScreen) {
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*demo));
    ExportDialog dialog(*dm);
    QVector<ReportSummary> reports;
    for (int i = 0; i < 600; ++i) {
        ReportSummary r;
        r.table = i % 2 ? QStringLiteral("JBW2") : QStringLiteral("JBD2");
        r.name = i % 2 ? QStringLiteral("wydatki budżetowe") : QStringLiteral("dochody budżetowe");
        r.idSpraw = 50000 + i;
        r.idJb = 0;
        r.inserted = i % 7;
        r.setToPlan = 100 + i;
        r.setToZero = i % 3;
        reports << r;
    }
    // The figures of the demo come in first; then the city's take their place.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.previewReady(); }, 60000));
    dialog.showPreview(reports);
    QCoreApplication::processEvents();
    EXPECT_LE(dialog.frameGeometry().height(), 768 - 40) << "room for the taskbar";
    EXPECT_LE(dialog.frameGeometry().width(), 1366);
    EXPECT_EQ(dialog.previewTable->rowCount(), 600);
    EXPECT_GT(dialog.previewTable->verticalScrollBar()->maximum(), 0) << "the table scrolls";
    for (QWidget* w : {static_cast<QWidget*>(dialog.runButton), static_cast<QWidget*>(dialog.cancelButton),
                       static_cast<QWidget*>(dialog.progressBar), static_cast<QWidget*>(dialog.lblTotals)}) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(dialog.rect().contains(QRect(w->mapTo(&dialog, QPoint()), w->size())))
            << w->objectName().toStdString();
    }
    // Totals of the 600 lines: 0..6 added in turn, 100..699 set, 0..2 zeroed.
    EXPECT_EQ(dialog.lblTotals->text(), QStringLiteral("Razem (sprawozdań: 600): do dopisania ") +
                                            QLocale().toString(1795) + QStringLiteral(", do ustawienia ") +
                                            QLocale().toString(239700) + QStringLiteral(", do wyzerowania ") +
                                            QLocale().toString(600));
    // The picture of the dialog at scale, for a look (WERTAL_KEEP_GRABS keeps it).
    QTemporaryDir shots;
    if (qEnvironmentVariableIsSet("WERTAL_KEEP_GRABS")) shots.setAutoRemove(false);
    const QImage img = dialog.grab().toImage();
    const QString file = shots.filePath(QStringLiteral("export-600.png"));
    ASSERT_TRUE(img.save(file));
    EXPECT_EQ(QImage(file).size(), dialog.size());
}

TEST_F(ExportDialogs, EksportPlanuRefusesLogsInOnceAndRebuildsTheComparison) {
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*demo));
    QWidget mainForm;
    ExportFlow flow;
    ui.messages.clear();

    // A user without the right: refused after the password; nothing else happens.
    whenModal<LoginDialog>([](LoginDialog* d) {
        QTest::keyClicks(d->loginEdit, QStringLiteral("nowak"));
        QTest::keyClick(d->loginEdit, Qt::Key_Return);
        QTest::keyClicks(d->passwordEdit, QStringLiteral("haslo"));
        QTest::keyClick(d->passwordEdit, Qt::Key_Return);
    });
    flow.openExport(&mainForm, *dm);
    EXPECT_EQ(ui.messages, (QStringList{QStringLiteral("info: ") + texts::kLoginRequired,
                                        QStringLiteral("error: ") + texts::kNoExportRight}));
    EXPECT_FALSE(flow.session().userAdmitted());

    // Asked again with the name kept and the password empty; cancelled: nothing happens.
    ui.messages.clear();
    QString keptName, keptPassword = QStringLiteral("?");
    whenModal<LoginDialog>([&](LoginDialog* d) {
        keptName = d->loginEdit->text();
        keptPassword = d->passwordEdit->text();
        QTest::mouseClick(d->cancelButton, Qt::LeftButton);
    });
    flow.openExport(&mainForm, *dm);
    EXPECT_EQ(keptName, QStringLiteral("NOWAK"));
    EXPECT_TRUE(keptPassword.isEmpty());
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("info: ") + texts::kLoginRequired});

    // The right user; the export dialog runs "Wykonaj"; the comparison is rebuilt.
    ui.messages.clear();
    int maximum = -1, value = -1;
    whenModal<LoginDialog>([&](LoginDialog* d) {
        d->loginEdit->clear();
        QTest::keyClicks(d->loginEdit, QStringLiteral("KOWALSKI"));
        QTest::keyClicks(d->passwordEdit, QStringLiteral("Tajne123"));
        QTest::mouseClick(d->okButton, Qt::LeftButton);
        whenModal<ExportDialog>([&](ExportDialog* e) {
            // The bar as the export leaves it, whether or not the figures were still coming in.
            QObject::connect(e, &QDialog::accepted, e, [&, e] {
                maximum = e->progressBar->maximum();
                value = e->progressBar->value();
            });
            QTest::mouseClick(e->runButton, Qt::LeftButton);
        });
    });
    flow.openExport(&mainForm, *dm);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("info: ") + texts::kLoginRequired});
    EXPECT_TRUE(flow.session().userAdmitted());
    EXPECT_GT(maximum, 0);
    EXPECT_EQ(value, maximum);
    EXPECT_FALSE(flow.loginDialogKept()) << "released after the successful login";
    dm->comparison().setComparisonFilters(true);
    for (const ComparisonTable* t :
         {&dm->comparison().table(false, Flow::Income), &dm->comparison().table(false, Flow::Expense)})
        for (const ComparisonRow& r : t->shown())
            if (r.inPlan) {
                EXPECT_EQ(
                    test::expectedClass(true, r.inReport, r.plan.value_or(Decimal()), r.value.value_or(Decimal())),
                    ComparisonClass::Equal);
            }

    // A second export of the run goes straight to the export dialog.
    ui.messages.clear();
    QStringList seen;
    whenModal<ExportDialog>([](ExportDialog* e) { QTest::mouseClick(e->cancelButton, Qt::LeftButton); }, &seen);
    flow.openExport(&mainForm, *dm);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_FALSE(seen.contains(QStringLiteral("wertal::exporting::LoginDialog")));

    // An approved ticked report refuses before anything else, even for an admitted user.
    dm.reset();
    ui.messages.clear();
    auto dmB = test::toComparisonPage(ui, test::selection(*demo, QStringLiteral("jst"), QStringLiteral("B")));
    ui.messages.clear();
    flow.openExport(&mainForm, *dmB);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("message: ") + texts::kApprovedReport});

    // No unit type marked: the plan is empty and the export is refused before any dialog.
    dmB.reset();
    app::Selection noTypes = test::selection(*demo);
    noTypes.unitTypes.clear();
    auto dmEmpty = test::toComparisonPage(ui, noTypes);
    const QStringList d2 = test::tableRows(*demo, QStringLiteral("D2"));
    ui.messages.clear();
    flow.openExport(&mainForm, *dmEmpty);  // would wait in the export dialog if it were shown
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("message: ") + texts::kEmptyPlan});
    EXPECT_EQ(test::tableRows(*demo, QStringLiteral("D2")), d2);
}

// By budgetary units the list names each report's unit by its name, as the reporting program does.
TEST(ExportHistoryDialog, NamesTheUnitsOfAPerUnitExport) {
    auto d = test::makeDemo(demo::ReportingKind::Paradox);
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d, QStringLiteral("units")));
    {
        ExportEngine engine(*dm);
        engine.userName = QStringLiteral("KOWALSKI");
        engine.run();
        ASSERT_FALSE(engine.reports().isEmpty());
    }
    QSet<QString> unitNames;
    for (const ReportChoice& r : dm->reportChoice(CheckMethod::ByUnits)) unitNames.insert(r.unitName.trimmed());
    ASSERT_FALSE(unitNames.isEmpty());
    QWidget mainForm;
    ExportFlow flow;
    ExportHistoryDialog dialog(*dm, flow, &mainForm);
    ASSERT_EQ(dialog.historyTable->rowCount(), 1);
    const QString reports = dialog.historyTable->item(0, 6)->text();
    EXPECT_FALSE(reports.contains(QStringLiteral("jednostka"))) << reports.toStdString();
    bool named = false;
    for (const QString& name : unitNames) named = named || reports.contains(name);
    EXPECT_TRUE(named) << reports.toStdString();
    EXPECT_TRUE(dialog.detailsText->toPlainText().contains(QStringLiteral("według jednostek budżetowych")))
        << dialog.detailsText->toPlainText().toStdString();
}

TEST(ExportHistoryDialog, ListsTheExportsAndPrzywrocRestoresAfterTheLogin) {
    auto d = test::makeDemo(demo::ReportingKind::Paradox);
    RecordingUserInterface ui;
    const QStringList tables = {QStringLiteral("D2"), QStringLiteral("W2")};
    QHash<QString, QStringList> before;
    for (const QString& t : tables) before.insert(t, test::tableRows(*d, t));
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    {
        ExportEngine engine(*dm);
        engine.userName = QStringLiteral("KOWALSKI");
        engine.run();
    }
    ASSERT_NE(test::tableRows(*d, QStringLiteral("D2")), before.value(QStringLiteral("D2")));
    ui.messages.clear();

    QWidget mainForm;
    ExportFlow flow;
    ExportHistoryDialog dialog(*dm, flow, &mainForm);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Historia eksportu"));
    EXPECT_EQ(dialog.restoreButton->text(), QStringLiteral("Przywróć"));
    ASSERT_EQ(dialog.historyTable->rowCount(), 1);
    EXPECT_EQ(dialog.historyTable->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.historyTable->item(0, 2)->text(), QStringLiteral("eksport"));
    EXPECT_EQ(dialog.historyTable->item(0, 3)->text(), QStringLiteral("KOWALSKI"));
    // The year in full, the period by its Polish name, a Polish date, the reports by their names.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"))
                    .match(dialog.historyTable->item(0, 1)->text())
                    .hasMatch())
        << dialog.historyTable->item(0, 1)->text().toStdString();
    EXPECT_EQ(dialog.historyTable->item(0, 4)->text(), dm->context().year().full());
    EXPECT_EQ(dialog.historyTable->item(0, 5)->text(), dm->context().period().name());
    EXPECT_FALSE(dialog.historyTable->item(0, 5)->text().isEmpty());
    EXPECT_EQ(dialog.historyTable->item(0, 6)->text(), QStringLiteral("dochody budżetowe; wydatki budżetowe"));
    EXPECT_EQ(dialog.historyTable->item(0, 7)->text(), QStringLiteral("można przywrócić"));
    EXPECT_EQ(dialog.chosenNumber(), 1);
    EXPECT_TRUE(dialog.detailsText->toPlainText().contains(QStringLiteral("\ndochody budżetowe: dopisane ")))
        << dialog.detailsText->toPlainText().toStdString();
    // The details in the list's words: the year in full, the period's name, a Polish date.
    const QString title = dialog.detailsText->toPlainText().section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(title.startsWith(QStringLiteral("Nr 1: eksport, ") + dialog.historyTable->item(0, 1)->text() +
                                 QStringLiteral(", użytkownik KOWALSKI, rok ") +
                                 dialog.historyTable->item(0, 4)->text() + QStringLiteral(", okres ") +
                                 dialog.historyTable->item(0, 5)->text()))
        << title.toStdString();
    EXPECT_TRUE(dialog.detailsText->toPlainText().contains(QStringLiteral("\nKopia: ")));
    dialog.show();
    {
        // Every column in view, the state's too, whatever the reports' list holds.
        QHeaderView* h = dialog.historyTable->horizontalHeader();
        EXPECT_LE(h->sectionViewportPosition(7) + h->sectionSize(7), dialog.historyTable->viewport()->width());
        EXPECT_GE(h->sectionSize(7), h->fontMetrics().horizontalAdvance(QStringLiteral("można przywrócić")));
    }
    // The comparison page's line about this export is forgotten once it is taken back.
    flow.session().lastExportSummary = QStringLiteral("Eksport do programu Olmara wykonany");

    // "Przywróć" asks for the login of the export, then for a confirmation listing the rows.
    QString question;
    whenModal<LoginDialog>([&](LoginDialog* login) {
        QTest::keyClicks(login->loginEdit, QStringLiteral("kowalski"));
        QTest::keyClicks(login->passwordEdit, QStringLiteral("Tajne123"));
        QTest::mouseClick(login->okButton, Qt::LeftButton);
        whenModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
    });
    QTest::mouseClick(dialog.restoreButton, Qt::LeftButton);
    EXPECT_TRUE(question.startsWith(QStringLiteral("Przywrócić sprawozdania sprzed pozycji nr 1?")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("pozycja 756 75616 031 0: R1 "))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral(" -> 1 250 000,00")))
        << "back to the report's own value, shown as in the grids";
    ASSERT_EQ(ui.messages.size(), 2) << ui.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ui.messages[0], QStringLiteral("info: ") + texts::kRestoreLoginRequired);
    EXPECT_TRUE(ui.messages[1].startsWith(QStringLiteral("info: Pozycja nr 1 została przywrócona.")))
        << ui.messages[1].toStdString();
    for (const QString& t : tables) EXPECT_EQ(test::tableRows(*d, t), before.value(t)) << t.toStdString();
    EXPECT_TRUE(flow.session().userAdmitted());
    EXPECT_TRUE(flow.session().lastExportSummary.isEmpty());

    ASSERT_EQ(dialog.historyTable->rowCount(), 2);
    EXPECT_EQ(dialog.historyTable->item(0, 7)->text(), QStringLiteral("przywrócona (nr 2)"));
    EXPECT_EQ(dialog.historyTable->item(1, 2)->text(), QStringLiteral("przywrócenie nr 1"));

    // The first entry again: refused, with the reason, and no login asked.
    ui.messages.clear();
    dialog.historyTable->selectRow(0);
    QTest::mouseClick(dialog.restoreButton, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(QStringLiteral("message: Pozycja nr 1 została już przywrócona")))
        << ui.messages[0].toStdString();

    // Enter is "Zamknij", never "Przywróć".
    ui.messages.clear();
    dialog.historyTable->setFocus();
    QTest::keyClick(dialog.historyTable, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
}

// The restore under the wizard's progress dialogs: "Anuluj" before the first write stops it with
// nothing written and no error, and the entry may still be restored; once it writes (the
// Paradox files' swap, the commit on Firebird) the dialog says so and its button is off.
TEST(ExportHistoryDialog, AnulujStopsARestoreUntilItWritesThenTheDialogSaysItNoLongerMay) {
    // What each dialog showed when its restore said it could no longer be stopped.
    struct Stop {
        QString label;
        bool buttonOn;
    };
    struct Watched {
        bool cancelTheRestore = false;
        QVector<Stop> stops;
        QStringList labels;
    };
    class WatchedSink : public app::ProgressDialogSink {
    public:
        WatchedSink(QWidget* over, const QString& label, bool cancellable, Watched& w)
            : ProgressDialogSink(over, label, cancellable), m_w(w) {
            m_w.labels << label + (cancellable ? QStringLiteral(" [Anuluj]") : QString());
        }
        void setValue(int value) override {
            ProgressDialogSink::setValue(value);
            // The user presses "Anuluj" as the restore goes through its first reports.
            if (m_w.cancelTheRestore && dialog()->labelText() == QStringLiteral("Przywracanie sprawozdań..."))
                for (QPushButton* b : dialog()->findChildren<QPushButton*>()) b->click();
        }
        void forbidCancel(const QString& why) override {
            ProgressDialogSink::forbidCancel(why);
            bool on = false;
            for (QPushButton* b : dialog()->findChildren<QPushButton*>()) on = on || b->isEnabled();
            m_w.stops << Stop{dialog()->labelText(), on};
        }

    private:
        Watched& m_w;
    };
    for (const auto kind : {demo::ReportingKind::Paradox, demo::ReportingKind::Firebird}) {
        SCOPED_TRACE(kind == demo::ReportingKind::Paradox ? "Paradox" : "Firebird");
        auto d = test::makeDemo(kind);
        RecordingUserInterface ui;
        auto dm = test::toComparisonPage(ui, test::selection(*d));
        {
            ExportEngine engine(*dm);
            engine.userName = QStringLiteral("KOWALSKI");
            engine.run();
        }
        const QStringList exported = test::tableRows(*d, QStringLiteral("D2"));
        ui.messages.clear();
        QWidget mainForm;
        mainForm.show();
        ExportFlow flow;
        Watched watched;
        ExportHistoryDialog dialog(*dm, flow, &mainForm, [&](QWidget* over, const QString& label, bool cancellable) {
            return std::make_unique<WatchedSink>(over, label, cancellable, watched);
        });
        dialog.show();
        ASSERT_EQ(dialog.historyTable->rowCount(), 1);

        watched.cancelTheRestore = true;
        whenModal<LoginDialog>([&](LoginDialog* login) {
            QTest::keyClicks(login->loginEdit, QStringLiteral("kowalski"));
            QTest::keyClicks(login->passwordEdit, QStringLiteral("Tajne123"));
            QTest::mouseClick(login->okButton, Qt::LeftButton);
            whenModal<QMessageBox>([&](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        });
        QTest::mouseClick(dialog.restoreButton, Qt::LeftButton);
        EXPECT_TRUE(watched.labels.contains(QStringLiteral("Przywracanie sprawozdań... [Anuluj]")))
            << watched.labels.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(watched.stops.isEmpty()) << "stopped before its first write";
        EXPECT_EQ(test::tableRows(*d, QStringLiteral("D2")), exported);
        ASSERT_EQ(ui.messages.size(), 1) << ui.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ui.messages[0], QStringLiteral("info: ") + texts::kRestoreLoginRequired) << "no error after Anuluj";
        ASSERT_EQ(dialog.historyTable->rowCount(), 1) << "the stopped restore takes no number";
        EXPECT_EQ(dialog.historyTable->item(0, 7)->text(), QStringLiteral("można przywrócić"));

        // Not stopped: it goes through, and from its first write "Anuluj" is off and the dialog says why.
        watched.cancelTheRestore = false;
        whenModal<QMessageBox>([&](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QTest::mouseClick(dialog.restoreButton, Qt::LeftButton);
        ASSERT_EQ(watched.stops.size(), 1);
        const QString writing = kind == demo::ReportingKind::Paradox ? QStringLiteral("Podmienianie plików tabel")
                                                                     : QStringLiteral("Zatwierdzanie przywrócenia");
        EXPECT_TRUE(watched.stops[0].label.startsWith(writing)) << watched.stops[0].label.toStdString();
        EXPECT_TRUE(watched.stops[0].label.contains(QStringLiteral("nie można przerwać")));
        EXPECT_FALSE(watched.stops[0].buttonOn);
        EXPECT_NE(test::tableRows(*d, QStringLiteral("D2")), exported) << "restored";
        EXPECT_EQ(dialog.historyTable->rowCount(), 2);
        EXPECT_FALSE(app::ProgressDialogSink::workRunning());
    }
}

}  // namespace
