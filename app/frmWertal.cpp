/*
 * Builds the main wizard window and drives the budget-plan check through it. The constructor
 * creates six WizardPage objects under ids 0 to 5 and fills each one with its controls. Nothing
 * touches data until the first show, which runs FormShow from a zero timer: it creates the
 * CheckSession and m_dm and binds the grid models to the data module's tables. From then on, page
 * changes reach onCurrentIdChanged, which calls the enter handlers of the page reached; each
 * handler asks the session to do the work and reloads the matching model. Long steps run through
 * withProgress, which a user can cancel, and every handler runs inside guarded, so a thrown
 * std::exception turns into an error box. The m_enabled flags, set when leaving the welcome page,
 * decide which pages nextId visits.
 */
#include "app/frmWertal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <tuple>

#include "app/DatasetGrid.h"
#include "app/Localisation.h"
#include "app/ProgressDialog.h"
#include "app/WertalMain.h"
#include "app/WizardStart.h"
#include "compare/Classification.h"
#include "config/Settings.h"
#include "config/WindowsPaths.h"
#include "data/DatasetModel.h"
#include "data/dmWertalMain.h"
#include "export/ExportFlow.h"
#include "session/CheckSession.h"
#include "export/fmExportHistory.h"
#include "mapping/MappingDialogs.h"
#include "report/ReportPreview.h"

namespace wertal::app {
namespace {

// The fallback UserInterface used when the window is given none: each kind of message becomes a
// modal box over m_parent.
class MessageBoxUserInterface : public UserInterface {
public:
    // The parent is held as given and not owned; the constructor passes the window itself.
    explicit MessageBoxUserInterface(QWidget* parent) : m_parent(parent) {}
    void showMessage(const QString& text) override {
        // Plain messages get a box with no icon, unlike errors and information, which use the
        // standard critical and information boxes.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Wertal"), text, QMessageBox::Ok, m_parent);
        box.exec();
    }
    void showError(const QString& text) override { QMessageBox::critical(m_parent, QStringLiteral("Wertal"), text); }
    void showInfo(const QString& text) override {
        QMessageBox::information(m_parent, QStringLiteral("Informacja"), text);
    }

private:
    QWidget* m_parent;
};

// The welcome page's watermark: a plan sheet beside report columns and a tick, on white.
QPixmap drawWatermark(const QSize& size) {
    // Paints a pixmap of any size; every position and length below is a fraction of w and h, so
    // the drawing scales with the size asked for.
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();

    QLinearGradient band(0, 0, w, 0);
    band.setColorAt(0, QColor(18, 64, 120));
    band.setColorAt(1, QColor(52, 118, 186));
    p.fillRect(QRectF(0, 0, w, h), band);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // A white rounded card inset on the blue band leaves a blue frame of 12% of the width on each
    // side and 8% of the height at top and bottom.
    p.drawRoundedRect(QRectF(w * 0.12, h * 0.08, w * 0.76, h * 0.84), 10, 10);

    // The plan sheet.
    const QRectF sheet(w * 0.2, h * 0.14, w * 0.6, h * 0.3);
    p.setPen(QPen(QColor(18, 64, 120), 1.5));
    p.setBrush(QColor(236, 242, 250));
    p.drawRect(sheet);
    p.setPen(QPen(QColor(120, 140, 170), 1));
    for (int i = 1; i <= 6; ++i) {
        // Six rule lines split the sheet into seven equal strips; odd lines stop 24 pixels short
        // of the right edge and even ones 10 pixels short, so the lines look like text of uneven
        // length.
        const qreal y = sheet.top() + sheet.height() * i / 7.0;
        p.drawLine(QPointF(sheet.left() + 6, y), QPointF(sheet.right() - (i % 2 ? 24 : 10), y));
    }

    // Plan and report side by side: pairs of columns, one pair differing.
    const qreal base = h * 0.78;
    const qreal colW = w * 0.07;
    const qreal heights[][2] = {{0.16, 0.16}, {0.24, 0.24}, {0.2, 0.13}, {0.28, 0.28}};
    for (int i = 0; i < 4; ++i) {
        // Each pair takes two column widths plus a gap of 0.2 of a width. At the welcome page's
        // width of 164, colW is about 11.5 and the pairs start about 25.3 pixels apart.
        const qreal x = w * 0.21 + i * colW * 2.2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(18, 64, 120));
        p.drawRect(QRectF(x, base - h * heights[i][0], colW, h * heights[i][0]));
        // A report column is green when its height equals the plan column beside it and yellow
        // when it differs; only the third pair, 0.2 against 0.13, comes out yellow.
        p.setBrush(heights[i][0] == heights[i][1] ? QColor(0, 170, 80) : QColor(230, 200, 0));
        p.drawRect(QRectF(x + colW, base - h * heights[i][1], colW, h * heights[i][1]));
    }
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.drawLine(QPointF(w * 0.18, base), QPointF(w * 0.82, base));

    // The tick of an agreeing check.
    QPainterPath tick;
    tick.moveTo(w * 0.3, h * 0.84);
    tick.lineTo(w * 0.44, h * 0.9);
    tick.lineTo(w * 0.72, h * 0.8);
    p.setPen(QPen(QColor(0, 150, 70), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return pm;
}

// Creates a label owned by parent; an object name is set only when one is given, so unnamed labels
// keep an empty name.
QLabel* label(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Every field this helper makes is read-only and named, so the window fills it from code and the
// user can only read and copy it.
QLineEdit* readOnlyEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    // Tab passes read-only fields by; a click still selects their text for copying.
    e->setFocusPolicy(Qt::ClickFocus);
    return e;
}

// The palette alone shows the colour only in styles that honour it, which is why the style sheet
// is also set.
void paintLegend(QCheckBox* box, const QColor& colour) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, Qt::black);
    box->setPalette(pal);
    box->setAutoFillBackground(true);
    // Styles paint a check box's ground themselves; a style sheet makes the legend colour show.
    box->setStyleSheet(
        QStringLiteral("QCheckBox { background-color: %1; color: black; padding: 2px 4px; }").arg(colour.name()));
}

}  // namespace

// ---- WizardPage ----

void WizardPage::setComplete(bool on) {
    // Emits completeChanged only on a real change; QWizard reacts to that signal by asking the
    // page again whether Next and Finish may be enabled.
    if (m_complete == on) return;
    m_complete = on;
    emit completeChanged();
}

// Remembers a widget and its rectangle in window coordinates, and lays the page out again right
// away; the list is applied again on every resize and show.
void WizardPage::place(QWidget* w, const QRect& r) {
    m_places.push_back({w, r});
    applyPlaces();
}

// With nothing placed, the page's layout is left alone.
void WizardPage::applyPlaces() {
    if (m_places.isEmpty()) return;
    // Where this page starts inside the window; controls that would fall before it move in,
    // all by the same amount, so the page keeps its arrangement.
    const QPoint origin = window() == this ? QPoint() : mapTo(window(), QPoint());
    // minX and minY start at 0, so only rectangles that fall before the page's origin cause a
    // shift. For example, with the page at (10, 20) in the window, rectangles at x 5 and x 40 give
    // offsets of -5 and 30; minX becomes -5, and the widgets land at 0 and 35.
    int minX = 0, minY = 0;
    for (const auto& [w, r] : m_places) {
        minX = std::min(minX, r.x() - origin.x());
        minY = std::min(minY, r.y() - origin.y());
    }
    for (const auto& [w, r] : m_places) {
        const QSize hint = w->sizeHint();
        // A width or height of zero or less in the rectangle means the widget's size hint is used
        // for that side.
        w->setGeometry(r.x() - origin.x() - minX, r.y() - origin.y() - minY, r.width() > 0 ? r.width() : hint.width(),
                       r.height() > 0 ? r.height() : hint.height());
    }
}

// The origin can move when the wizard lays out its frame, so the places are applied again after
// each resize.
void WizardPage::resizeEvent(QResizeEvent* e) {
    QWizardPage::resizeEvent(e);
    applyPlaces();
}

void WizardPage::showEvent(QShowEvent* e) {
    QWizardPage::showEvent(e);
    applyPlaces();
}

// ---- TfrmWertal ----

TfrmWertal::TfrmWertal(QWidget* parent, UserInterface* ui) : QWizard(parent) {
    // With no UserInterface given, the window makes and owns a message-box one parented to itself;
    // m_ui points at whichever is in use.
    if (!ui) {
        m_ownUi = std::make_unique<MessageBoxUserInterface>(this);
        ui = m_ownUi.get();
    }
    m_ui = ui;
    setObjectName(QStringLiteral("frmWertal"));
    setWindowTitle(QStringLiteral("Wertal"));
    setWizardStyle(QWizard::ModernStyle);
    // Back, Next and Cancel on every page; the last page trades Cancel for Finish and keeps a
    // disabled Next.
    setOptions(QWizard::HaveNextButtonOnLastPage | QWizard::NoCancelButtonOnLastPage);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Cofnij"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Dalej >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Zakończ"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Anuluj"));

    // Pages get ids 0 to 5 in creation order; the build functions below look their pages up by
    // those ids, so the pages must exist before any of them runs.
    for (int i = 0; i < 6; ++i) {
        m_pages[i] = new WizardPage;
        setPage(i, m_pages[i]);
    }
    buildWelcomePage();
    buildJstReportsPage();
    buildUnitPage();
    buildUnitReportsPage();
    buildCheckPage();
    buildComparisonPage();

    // Every page change, Back and Next alike, goes through onCurrentIdChanged, which keeps
    // m_lastId and runs the enter handlers.
    connect(this, &QWizard::currentIdChanged, this, &TfrmWertal::onCurrentIdChanged);
    // Finish and Cancel close the window, which ends the program.
    connect(this, &QWizard::finished, this, [this] { close(); });
    resize(kOpeningWidth, kOpeningHeight);
    setMinimumSize(560, 420);
    // Called here and again on each show and page change, because the header labels may not exist
    // yet or may show another page's texts.
    styleHeader();
    // Reading order: the dialogs' buttons, the year and period, the method.
    setTabOrder(btnTypyJ, btnPrzypisania);
    setTabOrder(btnPrzypisania, btnHistoria);
    setTabOrder(btnHistoria, lcRok);
    setTabOrder(lcRok, lcOkres);
    setTabOrder(lcOkres, rbMetodaJst);
    setTabOrder(rbMetodaJst, rbMetodaJB);
}

// Models and listeners still refer to the data module's tables; the models are children of this
// window and so are deleted only by the QObject base destructor, after the session member has been
// destroyed.
TfrmWertal::~TfrmWertal() {
    // Views and bound edits let go of the data sets before the data module goes.
    for (const auto& [d, id] : m_listeners) d->removeListener(id);
    m_listeners.clear();
    // Any model pointer may still be null if this runs before its build function.
    for (data::DatasetModel* m : {m_selectSpraw, m_selectSprawJB, m_mapowanie, m_porownanieD, m_porownanieW})
        if (m) m->setDataset(nullptr);
}

void TfrmWertal::buildWelcomePage() {
    // The welcome page: the JST's identity fields, the three dialog buttons, the year and period
    // lists, and the method group.
    WizardPage* page = m_pages[JvWizardWelcomePage1];
    page->setObjectName(QStringLiteral("JvWizardWelcomePage1"));
    page->setTitle(QStringLiteral("Wertal"));
    page->setSubTitle(
        QStringLiteral("Wybierz odpowiednie dane i zaznacz odpowiednie opcje w celu kontroli Planu Budżetowego"));
    // The pixmap is drawn at 164 by 380 pixels; with ModernStyle the wizard shows it as the
    // watermark beside the welcome page.
    page->setPixmap(QWizard::WatermarkPixmap, drawWatermark(QSize(164, 380)));

    // The JST's identity, the two dialogs' buttons, the year and period, the method: one under
    // another, each as wide as its texts need in the font in use.
    auto* box = new QGroupBox(page);
    box->setObjectName(QStringLiteral("GroupBox1"));
    auto* ident = new QGridLayout(box);
    ident->setHorizontalSpacing(6);
    const QFontMetrics fm(font());
    // A code field is sized to the digits it shows: two digits give the width of "00" in the
    // window's font plus 14 pixels of frame and margin.
    const auto codeEdit = [&](const char* name, int digits) {
        QLineEdit* e = readOnlyEdit(box, name);
        e->setFixedWidth(fm.horizontalAdvance(QString(digits, QLatin1Char('0'))) + 14);
        return e;
    };
    ident->addWidget(label(QStringLiteral("Nazwa JST:"), box), 0, 0);
    // The name spans grid columns 1 to 4; column 4 takes all the stretch, so the code row stays
    // packed to the left.
    ident->addWidget(DBEditNazwa = readOnlyEdit(box, "DBEditNazwa"), 0, 1, 1, 4);
    ident->addWidget(label(QStringLiteral("Kod GUS:"), box), 1, 0);
    auto* codes = new QHBoxLayout;
    codes->setSpacing(4);
    codes->addWidget(DBEditWK = codeEdit("DBEditWK", 2));
    codes->addWidget(DBEditPK = codeEdit("DBEditPK", 2));
    codes->addWidget(DBEditGK = codeEdit("DBEditGK", 2));
    codes->addWidget(DBEditGT = codeEdit("DBEditGT", 1));
    codes->addWidget(DBEditPT = codeEdit("DBEditPT", 1));
    ident->addLayout(codes, 1, 1, Qt::AlignLeft);
    ident->addWidget(label(QStringLiteral("Typ:"), box), 1, 2, Qt::AlignRight);
    ident->addWidget(DBEditTyp = readOnlyEdit(box, "DBEditTyp"), 1, 3);
    // The type field fits four wide letters and the REGON field fourteen digits, again with 14
    // pixels added, as the code fields have.
    DBEditTyp->setFixedWidth(fm.horizontalAdvance(QStringLiteral("MNPP")) + 14);
    ident->setColumnStretch(4, 1);
    ident->addWidget(label(QStringLiteral("REGON:"), box), 2, 0);
    ident->addWidget(DBEditRegon = readOnlyEdit(box, "DBEditRegon"), 2, 1, Qt::AlignLeft);
    DBEditRegon->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00000000000000")) + 14);

    btnTypyJ = new QPushButton(QStringLiteral("Typy jednostek"), page);
    btnTypyJ->setObjectName(QStringLiteral("btnTypyJ"));
    btnTypyJ->setMinimumSize(101, 26);
    btnPrzypisania = new QPushButton(QStringLiteral("Przypisania jednostek"), page);
    btnPrzypisania->setObjectName(QStringLiteral("btnPrzypisania"));
    btnPrzypisania->setMinimumSize(134, 26);
    connect(btnTypyJ, &QPushButton::clicked, this, [this] { btnTypyJClick(); });
    connect(btnPrzypisania, &QPushButton::clicked, this, [this] { btnPrzypisaniaClick(); });
    btnHistoria = new QPushButton(QStringLiteral("Historia eksportu"), page);
    btnHistoria->setObjectName(QStringLiteral("btnHistoria"));
    btnHistoria->setMinimumSize(108, 26);
    connect(btnHistoria, &QPushButton::clicked, this, [this] { btnHistoriaClick(); });
    auto* dialogs = new QHBoxLayout;
    dialogs->addStretch(1);
    dialogs->addWidget(btnTypyJ);
    dialogs->addSpacing(12);
    dialogs->addWidget(btnPrzypisania);
    dialogs->addSpacing(12);
    dialogs->addWidget(btnHistoria);

    lcRok = new QComboBox(page);
    lcRok->setObjectName(QStringLiteral("lcRok"));
    lcRok->setMinimumWidth(90);
    lcOkres = new QComboBox(page);
    lcOkres->setObjectName(QStringLiteral("lcOkres"));
    lcOkres->setMinimumWidth(150);
    lcOkres->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only on the user's choice, not when showContext sets the index from code, so
    // refilling the lists does not call back into the session.
    connect(lcRok, qOverload<int>(&QComboBox::activated), this, &TfrmWertal::lcRokClick);
    connect(lcOkres, qOverload<int>(&QComboBox::activated), this, &TfrmWertal::lcOkresClick);
    auto* context = new QHBoxLayout;
    QLabel* rokLabel = label(QStringLiteral("Rok budż:"), page, "Label4");
    QLabel* okresLabel = label(QStringLiteral("Okres"), page, "Label5");
    rokLabel->setBuddy(lcRok);
    okresLabel->setBuddy(lcOkres);
    context->addWidget(rokLabel);
    context->addWidget(lcRok);
    context->addSpacing(20);
    context->addWidget(okresLabel);
    context->addWidget(lcOkres);
    context->addStretch(1);

    rgMetodaPor = new QGroupBox(QStringLiteral("Wybierz metodę porównywania"), page);
    rgMetodaPor->setObjectName(QStringLiteral("rgMetodaPor"));
    auto* methods = new QVBoxLayout(rgMetodaPor);
    methods->addWidget(rbMetodaJst = new QRadioButton(QStringLiteral("Porównywanie według JST")));
    methods->addWidget(rbMetodaJB = new QRadioButton(QStringLiteral("Porównywanie według Jednostek Budżetowych")));

    auto* l = new QVBoxLayout(page);
    l->addWidget(box);
    l->addLayout(dialogs);
    l->addSpacing(12);
    l->addLayout(context);
    l->addSpacing(12);
    l->addWidget(rgMetodaPor);
    l->addStretch(1);
    // Comparison by JST is the default; FormShow switches to units and locks the group when the
    // session fixes the method.
    rbMetodaJst->setChecked(true);
}

void TfrmWertal::buildJstReportsPage() {
    // The JST report list: its model has no table until bindModels binds one after start-up.
    WizardPage* page = m_pages[JvWizardInteriorPage1];
    page->setObjectName(QStringLiteral("JvWizardInteriorPage1"));
    page->setTitle(QStringLiteral("Wskaż sprawozdania z porgramu Olmara do porównania"));
    page->setSubTitle(QStringLiteral(
        "Oznacz w polu wyboru sprawozdania z programu Olmara które chcesz porównać z Planem Budżetowym"));
    m_selectSpraw = new data::DatasetModel(nullptr, this);
    m_selectSpraw->setColumns({QStringLiteral("SELEKCJA"), QStringLiteral("SprawNazwa"),
                               QStringLiteral("WersjaSlownie"), QStringLiteral("Status"), QStringLiteral("Data")});
    // Only the selection column can be edited; the version text is capped at 12 characters, and
    // model errors appear as error boxes over this window.
    m_selectSpraw->setEditableFields({QStringLiteral("SELEKCJA")});
    m_selectSpraw->setMaxChars(QStringLiteral("WersjaSlownie"), 12);
    m_selectSpraw->setErrorHandler([this](const QString& t) { showErrorBox(t); });
    OvcDbTable1 = new DatasetGrid(m_selectSpraw, page);
    OvcDbTable1->setObjectName(QStringLiteral("OvcDbTable1"));
    OvcDbTable1->setSettingsKey(QStringLiteral("OvcDbTable1"));
    auto* l = new QVBoxLayout(page);
    l->addWidget(OvcDbTable1);
}

void TfrmWertal::buildUnitPage() {
    // The unit page: the chosen mapping row's two names above the list of units.
    WizardPage* page = m_pages[JvWizardInteriorPage3];
    page->setObjectName(QStringLiteral("JvWizardInteriorPage3"));
    page->setTitle(QStringLiteral("Wybór Jednostki Budżetowej"));
    page->setSubTitle(QStringLiteral("WybierzJednostkę budżetową oraz sprawozdanie do porównania"));
    // The two names side by side over the list of units, which takes the rest of the page.
    auto* l = new QGridLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(QStringLiteral("Nazwa jednostki Orvel"), page, "lblNazwJedP"), 0, 0);
    l->addWidget(label(QStringLiteral("Nazwa jednostki Olmara"), page, "Label6"), 0, 1);
    l->addWidget(DBEdit9 = readOnlyEdit(page, "DBEdit9"), 1, 0);
    l->addWidget(DBEdit10 = readOnlyEdit(page, "DBEdit10"), 1, 1);
    QLabel* choose = label(QStringLiteral("Wybierz jednostkę:"), page, "Label13");
    l->addWidget(choose, 2, 0, 1, 2);
    // The row over the list is 12 pixels taller than its label, and the label sits at its bottom,
    // which leaves a gap between the name fields and the list.
    l->setRowMinimumHeight(2, choose->sizeHint().height() + 12);
    l->setAlignment(choose, Qt::AlignLeft | Qt::AlignBottom);
    m_mapowanie = new data::DatasetModel(nullptr, this);
    // Only WybraneJB can be edited; the other columns show the names that showMappingRow copies
    // into the two fields above.
    m_mapowanie->setColumns({QStringLiteral("WybraneJB"), QStringLiteral("NAZWAPlan"), QStringLiteral("NAZWAJst")});
    m_mapowanie->setEditableFields({QStringLiteral("WybraneJB")});
    m_mapowanie->setErrorHandler([this](const QString& t) { showErrorBox(t); });
    OvcDbTable3 = new DatasetGrid(m_mapowanie, page);
    OvcDbTable3->setObjectName(QStringLiteral("OvcDbTable3"));
    OvcDbTable3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    OvcDbTable3->setSettingsKey(QStringLiteral("OvcDbTable3"));
    OvcDbTable3->setEvenFrom(1);
    l->addWidget(OvcDbTable3, 3, 0, 1, 2);
    l->setRowStretch(3, 1);
}

void TfrmWertal::buildUnitReportsPage() {
    // The unit report list: the same columns as the JST list plus the unit's name, and no cap on
    // the version text.
    WizardPage* page = m_pages[JvWizardInteriorPage5];
    page->setObjectName(QStringLiteral("JvWizardInteriorPage5"));
    page->setTitle(QStringLiteral("Wskaż sprawozdania z porgramu Pezlin do porównania"));
    page->setSubTitle(QStringLiteral(
        "Oznacz w polu wyboru sprawozdania z programu Pezlin  które chcesz porównać z Planem Budżetowym"));
    m_selectSprawJB = new data::DatasetModel(nullptr, this);
    m_selectSprawJB->setColumns({QStringLiteral("SELEKCJA"), QStringLiteral("SprawNazwa"),
                                 QStringLiteral("WersjaSlownie"), QStringLiteral("Status"), QStringLiteral("Data"),
                                 QStringLiteral("NAZWAJst")});
    m_selectSprawJB->setEditableFields({QStringLiteral("SELEKCJA")});
    m_selectSprawJB->setErrorHandler([this](const QString& t) { showErrorBox(t); });
    OvcDbTable2 = new DatasetGrid(m_selectSprawJB, page);
    OvcDbTable2->setObjectName(QStringLiteral("OvcDbTable2"));
    OvcDbTable2->setSettingsKey(QStringLiteral("OvcDbTable2"));
    auto* l = new QVBoxLayout(page);
    l->addWidget(OvcDbTable2);
}

void TfrmWertal::buildCheckPage() {
    WizardPage* page = m_pages[JvWizardInteriorPage4];
    page->setObjectName(QStringLiteral("JvWizardInteriorPage4"));
    page->setTitle(QStringLiteral("Wertal"));
    page->setSubTitle(QStringLiteral("Sprawdź poprawność porównywanch danych"));
    // Read-only and bold: the check summary lines from checkSummary are written here by the check
    // page's enter handler.
    memoKontrola = new QPlainTextEdit(page);
    memoKontrola->setObjectName(QStringLiteral("memoKontrola"));
    memoKontrola->setReadOnly(true);
    memoKontrola->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont bold = memoKontrola->font();
    bold.setBold(true);
    memoKontrola->setFont(bold);
    auto* l = new QVBoxLayout(page);
    l->addWidget(memoKontrola);
}

void TfrmWertal::buildComparisonPage() {
    WizardPage* page = m_pages[JvWizardInteriorPage2];
    page->setObjectName(QStringLiteral("JvWizardInteriorPage2"));
    page->setTitle(QStringLiteral("Zestawienie porównawcze"));
    page->setSubTitle(QStringLiteral("Porównanie wybranych przez użytkownika sprawozdań z Planem Budżetowym"));

    // Cells coloured by the row's class: yellow differing amounts, aqua without plan, lime without report.
    const auto colour = [](data::Dataset& d, int row, int fi) -> std::optional<QColor> {
        const auto field = [&](const char* f) { return d.valueAt(row, d.fieldIndex(QString::fromLatin1(f))); };
        // A difference that does not convert to Decimal counts as Decimal(); a cell that is
        // invalid or null counts as empty.
        const QVariant diff = data::convertValue(field("POROWNANIE"), data::FieldType::Decimal);
        const QVariant cell = d.valueAt(row, fi);
        return comparisonCellColour(false, field("isPlan").toBool(), field("isJST").toBool(),
                                    diff.isValid() ? diff.value<Decimal>() : Decimal(),
                                    !cell.isValid() || cell.isNull());
    };
    m_porownanieD = new data::DatasetModel(nullptr, this);
    m_porownanieW = new data::DatasetModel(nullptr, this);
    // Both models share the one colour function and are bound to their tables later, by
    // showComparisonTables.
    m_porownanieD->setCellColour(colour);
    m_porownanieW->setCellColour(colour);

    PageControl1 = new QTabWidget(page);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The grids are made without a parent; addTab reparents them into the tab widget.
    RxDBGrid1 = new DatasetGrid(m_porownanieD);
    RxDBGrid1->setObjectName(QStringLiteral("RxDBGrid1"));
    RxDBGrid1->setSettingsKey(QStringLiteral("RxDBGrid1"));
    RxDBGrid2 = new DatasetGrid(m_porownanieW);
    RxDBGrid2->setObjectName(QStringLiteral("RxDBGrid2"));
    RxDBGrid2->setSettingsKey(QStringLiteral("RxDBGrid2"));
    PageControl1->addTab(RxDBGrid1, QStringLiteral("DOCHODY"));
    PageControl1->addTab(RxDBGrid2, QStringLiteral("WYDATKI"));

    chkZgodne = new QCheckBox(QStringLiteral("Zgodne"));
    chkNiezgodne = new QCheckBox(QStringLiteral("Niezgodne"));
    chkBrakOrvel = new QCheckBox(QStringLiteral("Brak pozycji Orvel"));
    chkBrakJST = new QCheckBox(QStringLiteral("Brak pozycji Olmara"));
    chkZgodne->setObjectName(QStringLiteral("chkZgodne"));
    chkNiezgodne->setObjectName(QStringLiteral("chkNiezgodne"));
    chkBrakOrvel->setObjectName(QStringLiteral("chkBrakOrvel"));
    chkBrakJST->setObjectName(QStringLiteral("chkBrakJST"));
    // "Zgodne" wears the colour of text on a highlighted caption; the others their rows' colours.
    paintLegend(chkZgodne, palette().color(QPalette::Active, QPalette::HighlightedText));
    paintLegend(chkNiezgodne, kDifferentColour);
    paintLegend(chkBrakOrvel, kNoPlanColour);
    paintLegend(chkBrakJST, kNoReportColour);
    btnDopiszPoz = new QPushButton(QStringLiteral("Eksport planu"));
    btnDopiszPoz->setObjectName(QStringLiteral("btnDopiszPoz"));
    btnPokRap = new QPushButton(QStringLiteral("Pokaż raport"));
    btnPokRap->setObjectName(QStringLiteral("btnPokRap"));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    // All four classes start shown, and a click on any box calls the same handler, which reads all
    // four boxes at once.
    for (QCheckBox* c : {chkZgodne, chkNiezgodne, chkBrakOrvel, chkBrakJST}) {
        c->setChecked(true);
        bottom->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] { chkZgodneClick(); });
    }
    bottom->addStretch(1);
    bottom->addWidget(btnDopiszPoz);
    bottom->addWidget(btnPokRap);
    connect(btnDopiszPoz, &QPushButton::clicked, this, [this] { btnDopiszPozClick(); });
    connect(btnPokRap, &QPushButton::clicked, this, [this] { btnPokRapClick(); });

    // What the last export wrote, once it has run.
    lblStatus = new QLabel(page);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setVisible(false);

    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(PageControl1, 1);
    l->addLayout(bottom);
    l->addWidget(lblStatus);
}

void TfrmWertal::styleHeader() {
    // Titles bold Tahoma of 16 pixels, subtitles Tahoma of 11: the wizard's own header labels
    // are found by the texts they show.
    QSet<QString> titles, subTitles;
    // Gathers every page's title and subtitle, so the header labels can be matched whichever page
    // is current.
    for (WizardPage* p : m_pages) {
        titles.insert(p->title());
        subTitles.insert(p->subTitle());
    }
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(16);
    title.setBold(true);
    QFont sub(QStringLiteral("Tahoma"));
    sub.setPixelSize(11);
    // Labels inside a page are skipped, so a page's own label that happens to repeat a title keeps
    // its font.
    for (QLabel* l : findChildren<QLabel*>()) {
        bool inPage = false;
        for (WizardPage* p : m_pages) inPage = inPage || p->isAncestorOf(l);
        if (inPage) continue;
        if (titles.contains(l->text()))
            l->setFont(title);
        else if (subTitles.contains(l->text()))
            l->setFont(sub);
    }
}

// QWizard calls this to choose where Next leads; -1 means there is no next page, which disables
// Next.
int TfrmWertal::nextId() const {
    // Next goes to the next enabled page; the comparison page is the last.
    for (int id = currentId() + 1; id <= JvWizardInteriorPage2; ++id)
        if (m_enabled[id]) return id;
    return -1;
}

bool TfrmWertal::validateCurrentPage() {
    // Only leaving the welcome page does work; every other page lets Next through at once.
    if (currentId() != JvWizardWelcomePage1) return true;
    // Before start-up has made m_dm, Next from the welcome page does nothing.
    if (!m_dm) return false;
    // Cancelled while the plan loads: the wizard stays on the welcome page.
    bool done = false;
    const bool ok = guarded([&] {
        done = withProgress(QStringLiteral("Wczytywanie planu..."), [this] { JvWizardWelcomePage1NextButtonClick(); });
    });
    // False on a thrown error, which guarded has already shown in a box, and false on a cancel;
    // either way the wizard stays put.
    return ok && done;
}

// Needs m_dm, which it dereferences. Only OperationCancelled is caught here; any other exception
// passes on to the caller, in most places guarded.
bool TfrmWertal::withProgress(const QString& label, const std::function<void()>& work) {
    ProgressDialogSink sink(this, label, true);
    ProgressScope scope(*m_dm, &sink);
    try {
        work();
    } catch (const OperationCancelled&) {
        return false;
    }
    return true;
}

// Only std::exception is caught; its what() text is read as UTF-8 for the box.
bool TfrmWertal::guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        showErrorBox(QString::fromUtf8(e.what()));
    }
    return false;
}

void TfrmWertal::showErrorBox(const QString& text) { QMessageBox::critical(this, QStringLiteral("Wertal"), text); }

// styleHeader runs on every show, while the start-up part runs only on the first.
void TfrmWertal::showEvent(QShowEvent* e) {
    QWizard::showEvent(e);
    styleHeader();
    if (m_shown) return;
    m_shown = true;
    // Start-up runs once the window is on screen, so its messages have a parent to sit on.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

// Start-up order: the session and m_dm first, then open(); the method lock is applied before the
// Closing check, so it holds even when the window is about to close.
void TfrmWertal::FormShow() {
    m_session = std::make_unique<CheckSession>(*m_ui, Settings::load());
    m_dm = &m_session->dataModule();
    const auto result = m_session->open();
    if (m_session->methodFixedOnUnits()) {
        rbMetodaJB->setChecked(true);
        rgMetodaPor->setEnabled(false);
    }
    // On Closing the window closes before any model is bound or the context shown.
    if (result == CheckSession::Startup::Closing) {
        close();
        return;
    }
    bindModels();
    // An error while showing the context appears in a box, and start-up still goes on to size the
    // window and focus the year list.
    guarded([this] { showContext(); });
    fitToContents();
    lcRok->setFocus();
}

// Measures a throwaway model and grid over the per-unit income table, using the real grid's font,
// so the width matches what the comparison page will need.
int TfrmWertal::comparisonWidthNeeded() {
    // The per-unit comparison is the widest: its seven columns and a unit's name.
    data::DatasetModel model(&m_dm->kbmPorownanieD_JB);
    model.setColumns({QStringLiteral("DZIAL"), QStringLiteral("ROZDZIAL"), QStringLiteral("PAR"),
                      QStringLiteral("PAR4"), QStringLiteral("PLANPOZ"), QStringLiteral("WARTOSC"),
                      QStringLiteral("POROWNANIE"), QStringLiteral("NAZWAJst")});
    DatasetGrid grid(&model);
    grid.setFont(RxDBGrid1->font());
    grid.fitDisplayWidths();
    return grid.fittedWidth(DatasetGrid::kNameChars);
}

void TfrmWertal::fitToContents() {
    // The window opens wide enough for every column of the comparison grids: what the
    // window takes around a page, plus the tab frame around a grid.
    const int around = width() - currentPage()->width();
    // The tab widget's frame on both sides plus 4 pixels each, counted twice. With a frame width
    // of 1 this adds 10.
    const int tabFrame = 2 * (PageControl1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4);
    // For example, a grid that needs 900 pixels plus 10 for the tab frame, with 40 pixels around
    // the page, gives a wanted width of max(689, 950) = 950.
    const int page =
        std::max(comparisonWidthNeeded() + tabFrame, m_pages[JvWizardInteriorPage2]->layout()->sizeHint().width());
    QSize want(std::max(kOpeningWidth, page + around), std::max(kOpeningHeight, height()));
    // When layouts are remembered, a valid saved size replaces the computed one entirely.
    if (DatasetGrid::rememberingLayout()) {
        const QSize saved = QSettings().value(QStringLiteral("Okno/rozmiar")).toSize();
        if (saved.isValid()) want = saved;
    }
    // The size is then capped at the screen's available area less 16 by 48 pixels, and the window
    // is centred only when its size changed.
    if (const QScreen* s = screen()) want = want.boundedTo(s->availableGeometry().size() - QSize(16, 48));
    if (want != size()) {
        resize(want);
        if (const QScreen* s = screen()) move(s->availableGeometry().center() - frameGeometry().center() + pos());
    }
}

void TfrmWertal::closeEvent(QCloseEvent* e) {
    // Saved under the same key that fitToContents reads on the next start-up.
    if (DatasetGrid::rememberingLayout()) QSettings().setValue(QStringLiteral("Okno/rozmiar"), size());
    QWizard::closeEvent(e);
}

void TfrmWertal::bindModels() {
    // Binds the report lists and mapping model, and the comparison models through
    // showComparisonTables; it needs m_dm and m_session, so it runs only from FormShow.
    m_selectSpraw->setDataset(&m_dm->memSelectSpraw);
    m_selectSprawJB->setDataset(&m_dm->memSelectSprawJB);
    m_mapowanie->setDataset(&m_dm->kbmMapowanieJB);
    showComparisonTables();
    data::Dataset* mapping = &m_dm->kbmMapowanieJB;
    // The listener fires on any event of the mapping table, which keeps the two name fields in
    // step with its current row; the destructor removes it.
    m_listeners.push_back(
        {mapping, mapping->addListener([this](data::Dataset&, data::Dataset::Event) { showMappingRow(); })});
}

void TfrmWertal::showContext() {
    auto& m = m_dm->memMain;
    // With no active, non-empty main table, the fields and lists keep whatever they showed before.
    if (!m.active() || m.isEmpty()) return;
    const CheckSession::Context c = m_session->context();
    DBEditNazwa->setText(c.name);
    DBEditWK->setText(c.wk);
    DBEditPK->setText(c.pk);
    DBEditGK->setText(c.gk);
    DBEditGT->setText(c.gt);
    DBEditPT->setText(c.pt);
    DBEditTyp->setText(c.type);
    DBEditRegon->setText(c.regon);
    for (QLineEdit* e : {DBEditNazwa, DBEditWK, DBEditPK, DBEditGK, DBEditGT, DBEditPT, DBEditTyp, DBEditRegon})
        e->setCursorPosition(0);

    // The year list shows the years in full and stands on the context's year.
    lcRok->clear();
    for (const CheckSession::Year& y : m_session->years()) lcRok->addItem(y.full, y.code);
    // findData returns -1 when the context's year is not in the list, which leaves the list with
    // nothing selected; the period list below behaves the same.
    lcRok->setCurrentIndex(lcRok->findData(c.year));
    // The period list shows the periods' texts, keyed as the context keys its period.
    lcOkres->clear();
    for (const CheckSession::Period& p : m_session->periods()) lcOkres->addItem(p.text, p.key);
    lcOkres->setCurrentIndex(lcOkres->findData(c.periodKey));
}

void TfrmWertal::showMappingRow() {
    auto& t = m_dm->kbmMapowanieJB;
    // An inactive or empty mapping table clears both name fields.
    const bool row = t.active() && !t.isEmpty();
    DBEdit9->setText(row ? t.text(QStringLiteral("NAZWAPlan")) : QString());
    DBEdit10->setText(row ? t.text(QStringLiteral("NAZWAJst")) : QString());
    DBEdit9->setCursorPosition(0);
    DBEdit10->setCursorPosition(0);
}

void TfrmWertal::showComparisonTables() {
    // The session decides whether the per-unit tables or the JST tables are shown.
    const bool perUnit = m_session->showingUnitComparison();
    data::Dataset* d = perUnit ? &m_dm->kbmPorownanieD_JB : &m_dm->kbmPorownanieD;
    data::Dataset* w = perUnit ? &m_dm->kbmPorownanieW_JB : &m_dm->kbmPorownanieW;
    // The visible fields in the tables' order of declaration; the unit tables add the unit's name.
    QStringList columns = {QStringLiteral("DZIAL"),     QStringLiteral("ROZDZIAL"), QStringLiteral("PAR"),
                           QStringLiteral("PAR4"),      QStringLiteral("PLANPOZ"),  QStringLiteral("WARTOSC"),
                           QStringLiteral("POROWNANIE")};
    if (perUnit) columns << QStringLiteral("NAZWAJst");
    for (auto [model, grid, table] :
         {std::tuple{m_porownanieD, RxDBGrid1, d}, std::tuple{m_porownanieW, RxDBGrid2, w}}) {
        // A model already on the right table is left alone, so its columns and widths are not set
        // up again on every reload.
        if (model->dataset() == table) continue;
        model->setColumns(columns);
        model->setDataset(table);
        grid->fitDisplayWidths();
    }
}

// ---- Event handlers ----

void TfrmWertal::onCurrentIdChanged(int id) {
    // m_lastId holds the page that was current before this change; it starts at -1.
    const int from = m_lastId;
    m_lastId = id;
    styleHeader();
    if (!m_dm) return;
    // Going back from the JST report list to an earlier page asks the session to show all units
    // again.
    if (from == JvWizardInteriorPage1 && id < from) guarded([this] { JvWizardInteriorPage1BackButtonClick(); });
    if (id == JvWizardWelcomePage1) lcRok->setFocus();
    // Back on the page a cancelled comparison came from: its lists stay as the user left them.
    const bool returning = m_returningAfterCancel;
    m_returningAfterCancel = false;
    // After a cancelled comparison, arriving at a report list skips its enter handler, which would
    // list the reports again and lose the user's choices.
    if (returning && (id == JvWizardInteriorPage1 || id == JvWizardInteriorPage5)) return;
    switch (id) {
        case JvWizardInteriorPage1:
            guarded([this] { JvWizardInteriorPage1EnterPage(); });
            break;
        case JvWizardInteriorPage5:
            guarded([this] { JvWizardInteriorPage5EnterPage(); });
            break;
        case JvWizardInteriorPage4:
            // The check page is told where it was entered from, so a cancel can return there.
            guarded([this, from] { JvWizardInteriorPage4EnterPage(from); });
            break;
        case JvWizardInteriorPage2:
            guarded([this] { JvWizardInteriorPage2EnterPage(); });
            break;
        default:
            break;
    }
}

void TfrmWertal::lcRokClick(int index) {
    // A negative index, or a choice made before start-up, is ignored.
    if (!m_dm || index < 0) return;
    // The item data is the year's code, set by showContext; after chooseYear, showContext refills
    // both lists from the session.
    const QString rok = lcRok->itemData(index).toString();
    guarded([&] {
        m_session->chooseYear(rok);
        showContext();
    });
}

void TfrmWertal::lcOkresClick(int index) {
    if (!m_dm || index < 0) return;
    // The item data is the period's key as the context keys it.
    const QString opZam = lcOkres->itemData(index).toString();
    guarded([&] {
        m_session->choosePeriod(opZam);
        showContext();
    });
}

void TfrmWertal::btnTypyJClick() {
    if (m_dm) guarded([this] { mapping::ShowUnitTypesDialog(this, *m_dm); });
}

void TfrmWertal::btnPrzypisaniaClick() {
    if (m_dm) guarded([this] { mapping::ShowMappingDialog(this, *m_dm); });
}

void TfrmWertal::btnHistoriaClick() {
    if (m_dm) guarded([this] { exporting::ShowExportHistoryDialog(this, *m_dm); });
}

// Runs inside withProgress when Next leaves the welcome page, so a cancel here keeps the wizard on
// the welcome page.
void TfrmWertal::JvWizardWelcomePage1NextButtonClick() {
    // A method fixed on units overrides the radio buttons.
    const bool byJst = rbMetodaJst->isChecked() && !m_session->methodFixedOnUnits();
    // By JST only the JST report list is visited; by units, the unit page and unit report list;
    // the check and comparison pages stay on either way.
    m_enabled[JvWizardInteriorPage1] = byJst;
    m_enabled[JvWizardInteriorPage3] = !byJst;
    m_enabled[JvWizardInteriorPage5] = !byJst;
    m_session->chooseMethod(byJst ? CheckSession::Method::ByJst : CheckSession::Method::ByUnits);
    // The mapping list is reloaded and refitted for the chosen method, and the name fields follow
    // its current row.
    m_mapowanie->reload();
    OvcDbTable3->fitDisplayWidths();
    showMappingRow();
}

void TfrmWertal::JvWizardInteriorPage1EnterPage() {
    // Asks the session to list the reports first, then reloads the model so the grid shows the new
    // list.
    m_session->listReports();
    m_selectSpraw->reload();
    OvcDbTable1->fitDisplayWidths();
}

void TfrmWertal::JvWizardInteriorPage1BackButtonClick() { m_session->showAllUnits(); }

void TfrmWertal::JvWizardInteriorPage5EnterPage() {
    // Lists the unit reports for the units chosen on the unit page, then reloads the grid over
    // them.
    m_session->listUnitReports();
    m_selectSprawJB->reload();
    OvcDbTable2->fitDisplayWidths();
}

void TfrmWertal::JvWizardInteriorPage4EnterPage(int from) {
    QStringList lines;
    bool canGoOn = false;
    // The summary lines are filled in by the session; canGoOn says whether the comparison page may
    // be reached.
    const bool done = withProgress(QStringLiteral("Porównywanie planu ze sprawozdaniami..."),
                                   [&] { canGoOn = m_session->checkSummary(lines); });
    if (!done) {
        // The comparison put everything back; so does the wizard: to the page it came from.
        QTimer::singleShot(0, this, [this, from] {
            // If the user has already left the check page, nothing more happens.
            if (currentId() != JvWizardInteriorPage4) return;
            m_returningAfterCancel = true;
            // Entered from a page with a higher id, that is from the comparison, Next returns
            // there; entered from below, Back does.
            if (from > JvWizardInteriorPage4 && from < int(m_enabled.size()))
                next();
            else
                back();
        });
        return;
    }
    memoKontrola->setPlainText(lines.join(QLatin1Char('\n')));
    // Next stays disabled until the summary allows going on.
    m_pages[JvWizardInteriorPage4]->setComplete(canGoOn);
}

void TfrmWertal::JvWizardInteriorPage2EnterPage() {
    // Only the first visit picks a tab; later visits keep the tab the user chose.
    if (!m_comparisonShown) {
        m_comparisonShown = true;
        PageControl1->setCurrentIndex(1);  // "WYDATKI" in front when first shown
    }
    // The filter is applied and the tables rebound before the reload, so the grids show the right
    // table with only the chosen classes.
    m_session->applyClassFilter();
    showComparisonTables();
    m_porownanieD->reload();
    m_porownanieW->reload();
    RxDBGrid1->fitDisplayWidths();
    RxDBGrid2->fitDisplayWidths();
}

void TfrmWertal::chkZgodneClick() {
    if (!m_dm) return;
    guarded([this] {
        // The four boxes map in order onto the filter: agreeing, differing, without plan position,
        // without report position.
        m_session->setShownClasses(ClassFilter{chkZgodne->isChecked(), chkNiezgodne->isChecked(),
                                               chkBrakOrvel->isChecked(), chkBrakJST->isChecked()});
        m_session->applyClassFilter();
    });
}

void TfrmWertal::btnDopiszPozClick() {
    if (!m_dm) return;
    // An export error appears in a box, and the tables are still rebound and reloaded after it.
    guarded([this] { exporting::btnDopiszPozClick(this, *m_dm); });
    showComparisonTables();
    m_porownanieD->reload();
    m_porownanieW->reload();
    // An empty summary hides the status label.
    const QString written = exporting::exportState(this).lastExportSummary;
    lblStatus->setText(written);
    lblStatus->setVisible(!written.isEmpty());
}

void TfrmWertal::btnPokRapClick() {
    if (m_dm) guarded([this] { report::btnPokRapClick(this, *m_dm); });
}

int runWizard(int& argc, char** argv) {
    // The application object is created first; all the settings below need it.
    QApplication app(argc, argv);
    closeWindowsOnTerminationSignals();  // SIGTERM and SIGINT act as Anuluj
    QApplication::setApplicationName(QStringLiteral("Wertal"));
    QApplication::setOrganizationName(QStringLiteral("Wertal"));
    // Qt's own dialogs and buttons speak Polish, dates and numbers too; sizes and column
    // widths the user sets are kept for the next run.
    installPolish(app);
    // Turns on saving of window sizes and column widths, which fitToContents and closeEvent check.
    DatasetGrid::setRememberingLayout(true);
    setCommandLineWindowsDir(windirFromArguments(QApplication::arguments()));

    TfrmWertal form;
    // Queued, so the window's own close on finished runs and saves its size before the event loop
    // ends.
    QObject::connect(&form, &QWizard::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    // Centred once it is shown; fitToContents centres it again if start-up changes its size.
    if (const QScreen* s = form.screen())
        form.move(s->availableGeometry().center() - form.frameGeometry().center() + form.pos());
    return app.exec();
}

}  // namespace wertal::app
