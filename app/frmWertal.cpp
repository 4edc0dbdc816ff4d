#include "app/frmWertal.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include "app/WertalMain.h"
#include "config/Settings.h"
#include "config/WindowsPaths.h"
#include "data/dmWertalMain.h"

namespace wertal::app {
namespace {

class MessageBoxUserInterface : public UserInterface {
public:
    explicit MessageBoxUserInterface(QWidget* parent) : m_parent(parent) {}
    void showMessage(const QString& text) override { QMessageBox::information(m_parent, QStringLiteral("Wertal"), text); }
    void showError(const QString& text) override { QMessageBox::critical(m_parent, QStringLiteral("Wertal"), text); }
    void showInfo(const QString& text) override { QMessageBox::information(m_parent, QStringLiteral("Informacja"), text); }

private:
    QWidget* m_parent;
};

}  // namespace

TfrmWertal::TfrmWertal(QWidget* parent) : QWizard(parent), m_ui(std::make_unique<MessageBoxUserInterface>(this)) {
    setWindowTitle(QStringLiteral("Wertal"));
    setWizardStyle(QWizard::ModernStyle);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Cofnij"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Dalej >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Zakończ"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Anuluj"));

    auto* page = new QWizardPage;
    page->setTitle(QStringLiteral("Wertal"));
    page->setSubTitle(QStringLiteral("Wybierz odpowiednie dane i zaznacz odpowiednie opcje w celu kontroli Planu Budżetowego"));
    auto* box = new QGroupBox;
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("Nazwa JST:"), m_nazwa = new QLabel);
    form->addRow(QStringLiteral("Kod GUS:"), m_kodGus = new QLabel);
    form->addRow(QStringLiteral("Typ:"), m_typ = new QLabel);
    form->addRow(QStringLiteral("REGON:"), m_regon = new QLabel);
    auto* choice = new QFormLayout;
    choice->addRow(QStringLiteral("Rok budż:"), lcRok = new QComboBox);
    choice->addRow(QStringLiteral("Okres"), lcOkres = new QComboBox);
    rgMetodaPor = new QGroupBox(QStringLiteral("Wybierz metodę porównywania"));
    auto* methods = new QVBoxLayout(rgMetodaPor);
    methods->addWidget(m_byJst = new QRadioButton(QStringLiteral("Porównywanie według JST")));
    methods->addWidget(m_byUnits = new QRadioButton(QStringLiteral("Porównywanie według Jednostek Budżetowych")));
    m_byJst->setChecked(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addLayout(choice);
    layout->addWidget(rgMetodaPor);
    addPage(page);
    resize(689, 522);
}

TfrmWertal::~TfrmWertal() = default;

void TfrmWertal::showEvent(QShowEvent* e) {
    QWizard::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    // Start-up runs once the window is on screen, so its messages have a parent to sit on.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TfrmWertal::FormShow() {
    m_dm = std::make_unique<TdtmWertalMain>(*m_ui, Settings::load());
    const auto result = m_dm->DataModuleCreate();
    if (m_dm->MethodFixedOnUnits) {
        m_byUnits->setChecked(true);
        rgMetodaPor->setEnabled(false);
    }
    if (result == TdtmWertalMain::Startup::Closing) {
        close();
        return;
    }
    showContext();
}

void TfrmWertal::showContext() {
    const auto& m = m_dm->memMain;
    if (!m.active() || m.isEmpty()) return;
    m_nazwa->setText(m.text(QStringLiteral("NAZWA")));
    m_kodGus->setText(QStringList{m.text(QStringLiteral("WK")), m.text(QStringLiteral("PK")), m.text(QStringLiteral("GK")),
                                  m.text(QStringLiteral("GT")), m.text(QStringLiteral("PT"))}.join(QLatin1Char(' ')));
    m_typ->setText(m.text(QStringLiteral("TYP")));
    m_regon->setText(m.text(QStringLiteral("REGON")));
    lcRok->clear();
    auto& rok = m_dm->qrRok;
    for (int i = 0; i < rok.visibleCount(); ++i) lcRok->addItem(rok.valueAt(i, rok.fieldIndex(QStringLiteral("RokFull"))).toString());
    lcRok->setCurrentText(m.text(QStringLiteral("RokFull")));
    lcOkres->clear();
    auto& okresD = m_dm->qrOkresD;
    for (int i = 0; i < okresD.visibleCount(); ++i)
        lcOkres->addItem(okresD.valueAt(i, okresD.fieldIndex(QStringLiteral("OkresTekst"))).toString());
}

int runWizard(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wertal"));
    QApplication::setApplicationDisplayName(QStringLiteral("Wertal"));
    QApplication::setOrganizationName(QStringLiteral("Wertal"));
    // Qt's own dialogs and buttons speak Polish.
    QTranslator qtPolish;
    if (qtPolish.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtPolish);
    setCommandLineWindowsDir(windirFromArguments(QApplication::arguments()));

    TfrmWertal form;
    form.show();
    if (const QScreen* s = form.screen()) form.move(s->availableGeometry().center() - form.rect().center());
    return app.exec();
}

}  // namespace wertal::app
