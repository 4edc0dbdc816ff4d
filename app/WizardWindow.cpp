#include "app/WizardWindow.h"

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
#include "app/ProgramEntry.h"
#include "app/WizardStart.h"
#include "compare/Classification.h"
#include "config/Settings.h"
#include "config/WindowsPaths.h"
#include "data/DatasetModel.h"
#include "session/CheckData.h"
#include "export/ExportFlow.h"
#include "session/CheckSession.h"
#include "export/ExportHistoryDialog.h"
#include "mapping/MappingDialogs.h"
#include "report/ReportPreview.h"
#include "data/FieldNames.h"

namespace wertal::app {
namespace {

class MessageBoxUserInterface : public UserInterface {
public:
    explicit MessageBoxUserInterface(QWidget* parent) : m_parent(parent) {}
    void showMessage(const QString& text) override {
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
    p.drawRoundedRect(QRectF(w * 0.12, h * 0.08, w * 0.76, h * 0.84), 10, 10);

    // The plan sheet.
    const QRectF sheet(w * 0.2, h * 0.14, w * 0.6, h * 0.3);
    p.setPen(QPen(QColor(18, 64, 120), 1.5));
    p.setBrush(QColor(236, 242, 250));
    p.drawRect(sheet);
    p.setPen(QPen(QColor(120, 140, 170), 1));
    for (int i = 1; i <= 6; ++i) {
        const qreal y = sheet.top() + sheet.height() * i / 7.0;
        p.drawLine(QPointF(sheet.left() + 6, y), QPointF(sheet.right() - (i % 2 ? 24 : 10), y));
    }

    // Plan and report side by side: pairs of columns, one pair differing.
    const qreal base = h * 0.78;
    const qreal colW = w * 0.07;
    const qreal heights[][2] = {{0.16, 0.16}, {0.24, 0.24}, {0.2, 0.13}, {0.28, 0.28}};
    for (int i = 0; i < 4; ++i) {
        const qreal x = w * 0.21 + i * colW * 2.2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(18, 64, 120));
        p.drawRect(QRectF(x, base - h * heights[i][0], colW, h * heights[i][0]));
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

QLabel* label(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* readOnlyEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    // Tab passes read-only fields by; a click still selects their text for copying.
    e->setFocusPolicy(Qt::ClickFocus);
    return e;
}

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
    if (m_complete == on) return;
    m_complete = on;
    emit completeChanged();
}

void WizardPage::place(QWidget* w, const QRect& r) {
    m_places.push_back({w, r});
    applyPlaces();
}

void WizardPage::applyPlaces() {
    if (m_places.isEmpty()) return;
    // Where this page starts inside the window; controls that would fall before it move in,
    // all by the same amount, so the page keeps its arrangement.
    const QPoint origin = window() == this ? QPoint() : mapTo(window(), QPoint());
    int minX = 0, minY = 0;
    for (const auto& [w, r] : m_places) {
        minX = std::min(minX, r.x() - origin.x());
        minY = std::min(minY, r.y() - origin.y());
    }
    for (const auto& [w, r] : m_places) {
        const QSize hint = w->sizeHint();
        w->setGeometry(r.x() - origin.x() - minX, r.y() - origin.y() - minY, r.width() > 0 ? r.width() : hint.width(),
                       r.height() > 0 ? r.height() : hint.height());
    }
}

void WizardPage::resizeEvent(QResizeEvent* e) {
    QWizardPage::resizeEvent(e);
    applyPlaces();
}

void WizardPage::showEvent(QShowEvent* e) {
    QWizardPage::showEvent(e);
    applyPlaces();
}

// ---- WizardWindow ----

WizardWindow::WizardWindow(QWidget* parent, UserInterface* ui) : QWizard(parent) {
    if (!ui) {
        m_ownUi = std::make_unique<MessageBoxUserInterface>(this);
        ui = m_ownUi.get();
    }
    m_ui = ui;
    setObjectName(QStringLiteral("wizardWindow"));
    setWindowTitle(QStringLiteral("Wertal"));
    setWizardStyle(QWizard::ModernStyle);
    // Back, Next and Cancel on every page; the last page trades Cancel for Finish and keeps a
    // disabled Next.
    setOptions(QWizard::HaveNextButtonOnLastPage | QWizard::NoCancelButtonOnLastPage);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Cofnij"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Dalej >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Zakończ"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Anuluj"));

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

    connect(this, &QWizard::currentIdChanged, this, &WizardWindow::onCurrentIdChanged);
    // Finish and Cancel close the window, which ends the program.
    connect(this, &QWizard::finished, this, [this] { close(); });
    resize(kOpeningWidth, kOpeningHeight);
    setMinimumSize(560, 420);
    styleHeader();
    // Reading order: the dialogs' buttons, the year and period, the method.
    setTabOrder(unitTypesButton, unitMappingButton);
    setTabOrder(unitMappingButton, historyButton);
    setTabOrder(historyButton, yearList);
    setTabOrder(yearList, periodList);
    setTabOrder(periodList, methodJst);
    setTabOrder(methodJst, methodUnits);
}

WizardWindow::~WizardWindow() {
    // Views and bound edits let go of the data sets before the data module goes.
    for (const auto& [d, id] : m_listeners) d->removeListener(id);
    m_listeners.clear();
    for (data::DatasetModel* m : {m_jstReportModel, m_unitReportModel, m_mappingModel, m_incomeModel, m_expenseModel})
        if (m) m->setDataset(nullptr);
}

void WizardWindow::buildWelcomePage() {
    WizardPage* page = m_pages[WelcomePage];
    page->setObjectName(QStringLiteral("WelcomePage"));
    page->setTitle(QStringLiteral("Wertal"));
    page->setSubTitle(
        QStringLiteral("Wybierz odpowiednie dane i zaznacz odpowiednie opcje w celu kontroli Planu Budżetowego"));
    page->setPixmap(QWizard::WatermarkPixmap, drawWatermark(QSize(164, 380)));

    // The JST's identity, the two dialogs' buttons, the year and period, the method: one under
    // another, each as wide as its texts need in the font in use.
    auto* box = new QGroupBox(page);
    box->setObjectName(QStringLiteral("methodBox"));
    auto* ident = new QGridLayout(box);
    ident->setHorizontalSpacing(6);
    const QFontMetrics fm(font());
    const auto codeEdit = [&](const char* name, int digits) {
        QLineEdit* e = readOnlyEdit(box, name);
        e->setFixedWidth(fm.horizontalAdvance(QString(digits, QLatin1Char('0'))) + 14);
        return e;
    };
    ident->addWidget(label(QStringLiteral("Nazwa JST:"), box), 0, 0);
    ident->addWidget(jstNameField = readOnlyEdit(box, "jstNameField"), 0, 1, 1, 4);
    ident->addWidget(label(QStringLiteral("Kod GUS:"), box), 1, 0);
    auto* codes = new QHBoxLayout;
    codes->setSpacing(4);
    codes->addWidget(wkField = codeEdit("wkField", 2));
    codes->addWidget(pkField = codeEdit("pkField", 2));
    codes->addWidget(gkField = codeEdit("gkField", 2));
    codes->addWidget(gtField = codeEdit("gtField", 1));
    codes->addWidget(ptField = codeEdit("ptField", 1));
    ident->addLayout(codes, 1, 1, Qt::AlignLeft);
    ident->addWidget(label(QStringLiteral("Typ:"), box), 1, 2, Qt::AlignRight);
    ident->addWidget(jstTypeField = readOnlyEdit(box, "jstTypeField"), 1, 3);
    jstTypeField->setFixedWidth(fm.horizontalAdvance(QStringLiteral("MNPP")) + 14);
    ident->setColumnStretch(4, 1);
    ident->addWidget(label(QStringLiteral("REGON:"), box), 2, 0);
    ident->addWidget(regonField = readOnlyEdit(box, "regonField"), 2, 1, Qt::AlignLeft);
    regonField->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00000000000000")) + 14);

    unitTypesButton = new QPushButton(QStringLiteral("Typy jednostek"), page);
    unitTypesButton->setObjectName(QStringLiteral("unitTypesButton"));
    unitTypesButton->setMinimumSize(101, 26);
    unitMappingButton = new QPushButton(QStringLiteral("Przypisania jednostek"), page);
    unitMappingButton->setObjectName(QStringLiteral("unitMappingButton"));
    unitMappingButton->setMinimumSize(134, 26);
    connect(unitTypesButton, &QPushButton::clicked, this, [this] { openUnitTypes(); });
    connect(unitMappingButton, &QPushButton::clicked, this, [this] { openUnitMapping(); });
    historyButton = new QPushButton(QStringLiteral("Historia eksportu"), page);
    historyButton->setObjectName(QStringLiteral("historyButton"));
    historyButton->setMinimumSize(108, 26);
    connect(historyButton, &QPushButton::clicked, this, [this] { openExportHistory(); });
    auto* dialogs = new QHBoxLayout;
    dialogs->addStretch(1);
    dialogs->addWidget(unitTypesButton);
    dialogs->addSpacing(12);
    dialogs->addWidget(unitMappingButton);
    dialogs->addSpacing(12);
    dialogs->addWidget(historyButton);

    yearList = new QComboBox(page);
    yearList->setObjectName(QStringLiteral("yearList"));
    yearList->setMinimumWidth(90);
    periodList = new QComboBox(page);
    periodList->setObjectName(QStringLiteral("periodList"));
    periodList->setMinimumWidth(150);
    periodList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(yearList, qOverload<int>(&QComboBox::activated), this, &WizardWindow::yearChosen);
    connect(periodList, qOverload<int>(&QComboBox::activated), this, &WizardWindow::periodChosen);
    auto* context = new QHBoxLayout;
    QLabel* rokLabel = label(QStringLiteral("Rok budż:"), page, "yearLabel");
    QLabel* okresLabel = label(QStringLiteral("Okres"), page, "periodLabel");
    rokLabel->setBuddy(yearList);
    okresLabel->setBuddy(periodList);
    context->addWidget(rokLabel);
    context->addWidget(yearList);
    context->addSpacing(20);
    context->addWidget(okresLabel);
    context->addWidget(periodList);
    context->addStretch(1);

    methodGroup = new QGroupBox(QStringLiteral("Wybierz metodę porównywania"), page);
    methodGroup->setObjectName(QStringLiteral("methodGroup"));
    auto* methods = new QVBoxLayout(methodGroup);
    methods->addWidget(methodJst = new QRadioButton(QStringLiteral("Porównywanie według JST")));
    methods->addWidget(methodUnits = new QRadioButton(QStringLiteral("Porównywanie według Jednostek Budżetowych")));

    auto* l = new QVBoxLayout(page);
    l->addWidget(box);
    l->addLayout(dialogs);
    l->addSpacing(12);
    l->addLayout(context);
    l->addSpacing(12);
    l->addWidget(methodGroup);
    l->addStretch(1);
    methodJst->setChecked(true);
}

void WizardWindow::buildJstReportsPage() {
    WizardPage* page = m_pages[JstReportsPage];
    page->setObjectName(QStringLiteral("JstReportsPage"));
    page->setTitle(QStringLiteral("Wskaż sprawozdania z porgramu Olmara do porównania"));
    page->setSubTitle(QStringLiteral(
        "Oznacz w polu wyboru sprawozdania z programu Olmara które chcesz porównać z Planem Budżetowym"));
    m_jstReportModel = new data::DatasetModel(nullptr, this);
    m_jstReportModel->setColumns(
        {field::SELEKCJA, field::SprawNazwa, field::WersjaSlownie, QStringLiteral("Status"), QStringLiteral("Data")});
    m_jstReportModel->setEditableFields({field::SELEKCJA});
    m_jstReportModel->setMaxChars(field::WersjaSlownie, 12);
    m_jstReportModel->setErrorHandler([this](const QString& t) { showErrorBox(t); });
    jstReportGrid = new DatasetGrid(m_jstReportModel, page);
    jstReportGrid->setObjectName(QStringLiteral("jstReportGrid"));
    jstReportGrid->setSettingsKey(QStringLiteral("OvcDbTable1"));
    auto* l = new QVBoxLayout(page);
    l->addWidget(jstReportGrid);
}

void WizardWindow::buildUnitPage() {
    WizardPage* page = m_pages[UnitsPage];
    page->setObjectName(QStringLiteral("UnitsPage"));
    page->setTitle(QStringLiteral("Wybór Jednostki Budżetowej"));
    page->setSubTitle(QStringLiteral("WybierzJednostkę budżetową oraz sprawozdanie do porównania"));
    // The two names side by side over the list of units, which takes the rest of the page.
    auto* l = new QGridLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(QStringLiteral("Nazwa jednostki Orvel"), page, "lblNazwJedP"), 0, 0);
    l->addWidget(label(QStringLiteral("Nazwa jednostki Olmara"), page, "reportingUnitLabel"), 0, 1);
    l->addWidget(planUnitNameField = readOnlyEdit(page, "planUnitNameField"), 1, 0);
    l->addWidget(reportingUnitNameField = readOnlyEdit(page, "reportingUnitNameField"), 1, 1);
    QLabel* choose = label(QStringLiteral("Wybierz jednostkę:"), page, "chooseUnitLabel");
    l->addWidget(choose, 2, 0, 1, 2);
    l->setRowMinimumHeight(2, choose->sizeHint().height() + 12);
    l->setAlignment(choose, Qt::AlignLeft | Qt::AlignBottom);
    m_mappingModel = new data::DatasetModel(nullptr, this);
    m_mappingModel->setColumns({field::WybraneJB, field::NAZWAPlan, field::NAZWAJst});
    m_mappingModel->setEditableFields({field::WybraneJB});
    m_mappingModel->setErrorHandler([this](const QString& t) { showErrorBox(t); });
    unitGrid = new DatasetGrid(m_mappingModel, page);
    unitGrid->setObjectName(QStringLiteral("unitGrid"));
    unitGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    unitGrid->setSettingsKey(QStringLiteral("OvcDbTable3"));
    unitGrid->setEvenFrom(1);
    l->addWidget(unitGrid, 3, 0, 1, 2);
    l->setRowStretch(3, 1);
}

void WizardWindow::buildUnitReportsPage() {
    WizardPage* page = m_pages[UnitReportsPage];
    page->setObjectName(QStringLiteral("UnitReportsPage"));
    page->setTitle(QStringLiteral("Wskaż sprawozdania z porgramu Pezlin do porównania"));
    page->setSubTitle(QStringLiteral(
        "Oznacz w polu wyboru sprawozdania z programu Pezlin  które chcesz porównać z Planem Budżetowym"));
    m_unitReportModel = new data::DatasetModel(nullptr, this);
    m_unitReportModel->setColumns({field::SELEKCJA, field::SprawNazwa, field::WersjaSlownie, QStringLiteral("Status"),
                                   QStringLiteral("Data"), field::NAZWAJst});
    m_unitReportModel->setEditableFields({field::SELEKCJA});
    m_unitReportModel->setErrorHandler([this](const QString& t) { showErrorBox(t); });
    unitReportGrid = new DatasetGrid(m_unitReportModel, page);
    unitReportGrid->setObjectName(QStringLiteral("unitReportGrid"));
    unitReportGrid->setSettingsKey(QStringLiteral("OvcDbTable2"));
    auto* l = new QVBoxLayout(page);
    l->addWidget(unitReportGrid);
}

void WizardWindow::buildCheckPage() {
    WizardPage* page = m_pages[CheckPage];
    page->setObjectName(QStringLiteral("CheckPage"));
    page->setTitle(QStringLiteral("Wertal"));
    page->setSubTitle(QStringLiteral("Sprawdź poprawność porównywanch danych"));
    checkSummaryText = new QPlainTextEdit(page);
    checkSummaryText->setObjectName(QStringLiteral("checkSummaryText"));
    checkSummaryText->setReadOnly(true);
    checkSummaryText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont bold = checkSummaryText->font();
    bold.setBold(true);
    checkSummaryText->setFont(bold);
    auto* l = new QVBoxLayout(page);
    l->addWidget(checkSummaryText);
}

void WizardWindow::buildComparisonPage() {
    WizardPage* page = m_pages[ComparisonPage];
    page->setObjectName(QStringLiteral("ComparisonPage"));
    page->setTitle(QStringLiteral("Zestawienie porównawcze"));
    page->setSubTitle(QStringLiteral("Porównanie wybranych przez użytkownika sprawozdań z Planem Budżetowym"));

    // Cells coloured by the row's class: yellow differing amounts, aqua without plan, lime without report.
    const auto colour = [](data::Dataset& d, int row, int fi) { return comparisonCellColour(d, row, fi); };
    m_incomeModel = new data::DatasetModel(nullptr, this);
    m_expenseModel = new data::DatasetModel(nullptr, this);
    m_incomeModel->setCellColour(colour);
    m_expenseModel->setCellColour(colour);

    comparisonTabs = new QTabWidget(page);
    comparisonTabs->setObjectName(QStringLiteral("comparisonTabs"));
    incomeGrid = new DatasetGrid(m_incomeModel);
    incomeGrid->setObjectName(QStringLiteral("incomeGrid"));
    incomeGrid->setSettingsKey(QStringLiteral("RxDBGrid1"));
    expenseGrid = new DatasetGrid(m_expenseModel);
    expenseGrid->setObjectName(QStringLiteral("expenseGrid"));
    expenseGrid->setSettingsKey(QStringLiteral("RxDBGrid2"));
    comparisonTabs->addTab(incomeGrid, QStringLiteral("DOCHODY"));
    comparisonTabs->addTab(expenseGrid, QStringLiteral("WYDATKI"));

    showEqualBox = new QCheckBox(QStringLiteral("Zgodne"));
    showDifferentBox = new QCheckBox(QStringLiteral("Niezgodne"));
    showNoPlanBox = new QCheckBox(QStringLiteral("Brak pozycji Orvel"));
    showNoReportBox = new QCheckBox(QStringLiteral("Brak pozycji Olmara"));
    showEqualBox->setObjectName(QStringLiteral("showEqualBox"));
    showDifferentBox->setObjectName(QStringLiteral("showDifferentBox"));
    showNoPlanBox->setObjectName(QStringLiteral("showNoPlanBox"));
    showNoReportBox->setObjectName(QStringLiteral("showNoReportBox"));
    // "Zgodne" wears the colour of text on a highlighted caption; the others their rows' colours.
    paintLegend(showEqualBox, palette().color(QPalette::Active, QPalette::HighlightedText));
    paintLegend(showDifferentBox, kDifferentColour);
    paintLegend(showNoPlanBox, kNoPlanColour);
    paintLegend(showNoReportBox, kNoReportColour);
    exportButton = new QPushButton(QStringLiteral("Eksport planu"));
    exportButton->setObjectName(QStringLiteral("exportButton"));
    reportButton = new QPushButton(QStringLiteral("Pokaż raport"));
    reportButton->setObjectName(QStringLiteral("reportButton"));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    for (QCheckBox* c : {showEqualBox, showDifferentBox, showNoPlanBox, showNoReportBox}) {
        c->setChecked(true);
        bottom->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] { classFilterChanged(); });
    }
    bottom->addStretch(1);
    bottom->addWidget(exportButton);
    bottom->addWidget(reportButton);
    connect(exportButton, &QPushButton::clicked, this, [this] { openExport(); });
    connect(reportButton, &QPushButton::clicked, this, [this] { openReport(); });

    // What the last export wrote, once it has run.
    statusLabel = new QLabel(page);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    statusLabel->setVisible(false);

    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(comparisonTabs, 1);
    l->addLayout(bottom);
    l->addWidget(statusLabel);
}

void WizardWindow::styleHeader() {
    // Titles bold Tahoma of 16 pixels, subtitles Tahoma of 11: the wizard's own header labels
    // are found by the texts they show.
    QSet<QString> titles, subTitles;
    for (WizardPage* p : m_pages) {
        titles.insert(p->title());
        subTitles.insert(p->subTitle());
    }
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(16);
    title.setBold(true);
    QFont sub(QStringLiteral("Tahoma"));
    sub.setPixelSize(11);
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

int WizardWindow::nextId() const {
    // Next goes to the next enabled page; the comparison page is the last.
    for (int id = currentId() + 1; id <= ComparisonPage; ++id)
        if (m_enabled[id]) return id;
    return -1;
}

bool WizardWindow::validateCurrentPage() {
    if (currentId() != WelcomePage) return true;
    if (!m_dm) return false;
    // Cancelled while the plan loads: the wizard stays on the welcome page.
    bool done = false;
    const bool ok =
        guarded([&] { done = withProgress(QStringLiteral("Wczytywanie planu..."), [this] { leaveWelcomePage(); }); });
    return ok && done;
}

bool WizardWindow::withProgress(const QString& label, const std::function<void()>& work) {
    ProgressDialogSink sink(this, label, true);
    ProgressScope scope(*m_dm, &sink);
    try {
        work();
    } catch (const OperationCancelled&) {
        return false;
    }
    return true;
}

bool WizardWindow::guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        showErrorBox(QString::fromUtf8(e.what()));
    }
    return false;
}

void WizardWindow::showErrorBox(const QString& text) { QMessageBox::critical(this, QStringLiteral("Wertal"), text); }

void WizardWindow::showEvent(QShowEvent* e) {
    QWizard::showEvent(e);
    styleHeader();
    if (m_shown) return;
    m_shown = true;
    // Start-up runs once the window is on screen, so its messages have a parent to sit on.
    QTimer::singleShot(0, this, [this] { prepareToShow(); });
}

void WizardWindow::prepareToShow() {
    m_session = std::make_unique<CheckSession>(*m_ui, Settings::load());
    m_dm = &m_session->dataModule();
    const auto result = m_session->open();
    if (m_session->methodFixedOnUnits()) {
        methodUnits->setChecked(true);
        methodGroup->setEnabled(false);
    }
    if (result == CheckSession::Startup::Closing) {
        close();
        return;
    }
    bindModels();
    guarded([this] { showContext(); });
    fitToContents();
    yearList->setFocus();
}

int WizardWindow::comparisonWidthNeeded() {
    // The per-unit comparison is the widest: its seven columns and a unit's name.
    data::DatasetModel model(&m_dm->comparison().unitIncomeComparison());
    model.setColumns({field::DZIAL, field::ROZDZIAL, field::PAR, field::PAR4, field::PLANPOZ, field::WARTOSC,
                      field::POROWNANIE, field::NAZWAJst});
    DatasetGrid grid(&model);
    grid.setFont(incomeGrid->font());
    grid.fitDisplayWidths();
    return grid.fittedWidth(DatasetGrid::kNameChars);
}

void WizardWindow::fitToContents() {
    // The window opens wide enough for every column of the comparison grids: what the
    // window takes around a page, plus the tab frame around a grid.
    const int around = width() - currentPage()->width();
    const int tabFrame = 2 * (comparisonTabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4);
    const int page =
        std::max(comparisonWidthNeeded() + tabFrame, m_pages[ComparisonPage]->layout()->sizeHint().width());
    QSize want(std::max(kOpeningWidth, page + around), std::max(kOpeningHeight, height()));
    if (DatasetGrid::rememberingLayout()) {
        const QSize saved = QSettings().value(QStringLiteral("Okno/rozmiar")).toSize();
        if (saved.isValid()) want = saved;
    }
    if (const QScreen* s = screen()) want = want.boundedTo(s->availableGeometry().size() - QSize(16, 48));
    if (want != size()) {
        resize(want);
        if (const QScreen* s = screen()) move(s->availableGeometry().center() - frameGeometry().center() + pos());
    }
}

void WizardWindow::closeEvent(QCloseEvent* e) {
    if (DatasetGrid::rememberingLayout()) QSettings().setValue(QStringLiteral("Okno/rozmiar"), size());
    QWizard::closeEvent(e);
}

void WizardWindow::bindModels() {
    m_jstReportModel->setDataset(&m_dm->jstReportChoice);
    m_unitReportModel->setDataset(&m_dm->unitReportChoice);
    m_mappingModel->setDataset(&m_dm->mapping().unitMapping());
    showComparisonTables();
    data::Dataset* mapping = &m_dm->mapping().unitMapping();
    m_listeners.push_back(
        {mapping, mapping->addListener([this](data::Dataset&, data::Dataset::Event) { showMappingRow(); })});
}

void WizardWindow::showContext() {
    auto& m = m_dm->context;
    if (!m.active() || m.isEmpty()) return;
    const CheckSession::Context c = m_session->context();
    jstNameField->setText(c.name);
    wkField->setText(c.wk);
    pkField->setText(c.pk);
    gkField->setText(c.gk);
    gtField->setText(c.gt);
    ptField->setText(c.pt);
    jstTypeField->setText(c.type);
    regonField->setText(c.regon);
    for (QLineEdit* e : {jstNameField, wkField, pkField, gkField, gtField, ptField, jstTypeField, regonField})
        e->setCursorPosition(0);

    // The year list shows the years in full and stands on the context's year.
    yearList->clear();
    for (const CheckSession::Year& y : m_session->years()) yearList->addItem(y.full, y.code);
    yearList->setCurrentIndex(yearList->findData(c.year));
    // The period list shows the periods' texts, keyed as the context keys its period.
    periodList->clear();
    for (const CheckSession::Period& p : m_session->periods()) periodList->addItem(p.text, p.key);
    periodList->setCurrentIndex(periodList->findData(c.periodKey));
}

void WizardWindow::showMappingRow() {
    auto& t = m_dm->mapping().unitMapping();
    const bool row = t.active() && !t.isEmpty();
    planUnitNameField->setText(row ? t.text(field::NAZWAPlan) : QString());
    reportingUnitNameField->setText(row ? t.text(field::NAZWAJst) : QString());
    planUnitNameField->setCursorPosition(0);
    reportingUnitNameField->setCursorPosition(0);
}

void WizardWindow::showComparisonTables() {
    const bool perUnit = m_session->showingUnitComparison();
    data::Dataset* d = perUnit ? &m_dm->comparison().unitIncomeComparison() : &m_dm->comparison().jstIncomeComparison();
    data::Dataset* w =
        perUnit ? &m_dm->comparison().unitExpenseComparison() : &m_dm->comparison().jstExpenseComparison();
    // The visible fields in the tables' order of declaration; the unit tables add the unit's name.
    QStringList columns = {field::DZIAL,   field::ROZDZIAL, field::PAR,       field::PAR4,
                           field::PLANPOZ, field::WARTOSC,  field::POROWNANIE};
    if (perUnit) columns << field::NAZWAJst;
    for (auto [model, grid, table] :
         {std::tuple{m_incomeModel, incomeGrid, d}, std::tuple{m_expenseModel, expenseGrid, w}}) {
        if (model->dataset() == table) continue;
        model->setColumns(columns);
        model->setDataset(table);
        grid->fitDisplayWidths();
    }
}

// ---- Event handlers ----

void WizardWindow::onCurrentIdChanged(int id) {
    const int from = m_lastId;
    m_lastId = id;
    styleHeader();
    if (!m_dm) return;
    if (from == JstReportsPage && id < from) guarded([this] { backFromJstReportsPage(); });
    if (id == WelcomePage) yearList->setFocus();
    // Back on the page a cancelled comparison came from: its lists stay as the user left them.
    const bool returning = m_returningAfterCancel;
    m_returningAfterCancel = false;
    if (returning && (id == JstReportsPage || id == UnitReportsPage)) return;
    switch (id) {
        case JstReportsPage:
            guarded([this] { enterJstReportsPage(); });
            break;
        case UnitReportsPage:
            guarded([this] { enterUnitReportsPage(); });
            break;
        case CheckPage:
            guarded([this, from] { enterCheckPage(from); });
            break;
        case ComparisonPage:
            guarded([this] { enterComparisonPage(); });
            break;
        default:
            break;
    }
}

void WizardWindow::yearChosen(int index) {
    if (!m_dm || index < 0) return;
    const QString rok = yearList->itemData(index).toString();
    guarded([&] {
        m_session->chooseYear(rok);
        showContext();
    });
}

void WizardWindow::periodChosen(int index) {
    if (!m_dm || index < 0) return;
    const QString opZam = periodList->itemData(index).toString();
    guarded([&] {
        m_session->choosePeriod(opZam);
        showContext();
    });
}

void WizardWindow::openUnitTypes() {
    if (m_dm) guarded([this] { mapping::showUnitTypesDialog(this, m_dm->plan(), m_dm->ui()); });
}

void WizardWindow::openUnitMapping() {
    if (m_dm) guarded([this] { mapping::showMappingDialog(this, m_dm->mapping(), m_dm->ui()); });
}

void WizardWindow::openExportHistory() {
    if (m_dm) guarded([this] { exporting::showExportHistory(this, *m_dm); });
}

void WizardWindow::leaveWelcomePage() {
    const bool byJst = methodJst->isChecked() && !m_session->methodFixedOnUnits();
    m_enabled[JstReportsPage] = byJst;
    m_enabled[UnitsPage] = !byJst;
    m_enabled[UnitReportsPage] = !byJst;
    m_session->chooseMethod(byJst ? CheckSession::Method::ByJst : CheckSession::Method::ByUnits);
    m_mappingModel->reload();
    unitGrid->fitDisplayWidths();
    showMappingRow();
}

void WizardWindow::enterJstReportsPage() {
    m_session->listReports();
    m_jstReportModel->reload();
    jstReportGrid->fitDisplayWidths();
}

void WizardWindow::backFromJstReportsPage() { m_session->showAllUnits(); }

void WizardWindow::enterUnitReportsPage() {
    m_session->listUnitReports();
    m_unitReportModel->reload();
    unitReportGrid->fitDisplayWidths();
}

void WizardWindow::enterCheckPage(int from) {
    QStringList lines;
    bool canGoOn = false;
    const bool done = withProgress(QStringLiteral("Porównywanie planu ze sprawozdaniami..."),
                                   [&] { canGoOn = m_session->checkSummary(lines); });
    if (!done) {
        // The comparison put everything back; so does the wizard: to the page it came from.
        QTimer::singleShot(0, this, [this, from] {
            if (currentId() != CheckPage) return;
            m_returningAfterCancel = true;
            if (from > CheckPage && from < int(m_enabled.size()))
                next();
            else
                back();
        });
        return;
    }
    checkSummaryText->setPlainText(lines.join(QLatin1Char('\n')));
    m_pages[CheckPage]->setComplete(canGoOn);
}

void WizardWindow::enterComparisonPage() {
    if (!m_comparisonShown) {
        m_comparisonShown = true;
        comparisonTabs->setCurrentIndex(1);  // "WYDATKI" in front when first shown
    }
    m_session->applyClassFilter();
    showComparisonTables();
    m_incomeModel->reload();
    m_expenseModel->reload();
    incomeGrid->fitDisplayWidths();
    expenseGrid->fitDisplayWidths();
}

void WizardWindow::classFilterChanged() {
    if (!m_dm) return;
    guarded([this] {
        m_session->setShownClasses(ClassFilter{showEqualBox->isChecked(), showDifferentBox->isChecked(),
                                               showNoPlanBox->isChecked(), showNoReportBox->isChecked()});
        m_session->applyClassFilter();
    });
}

void WizardWindow::openExport() {
    if (!m_dm) return;
    guarded([this] { exporting::openExport(this, *m_dm); });
    showComparisonTables();
    m_incomeModel->reload();
    m_expenseModel->reload();
    const QString written = exporting::exportState(this).lastExportSummary;
    statusLabel->setText(written);
    statusLabel->setVisible(!written.isEmpty());
}

void WizardWindow::openReport() {
    if (m_dm)
        guarded([this] {
            report::openReport(this, *m_dm, [this] {
                return std::make_unique<ProgressDialogSink>(this, QStringLiteral("Przygotowywanie raportu..."), true);
            });
        });
}

int runWizard(int& argc, char** argv) {
    QApplication app(argc, argv);
    closeWindowsOnTerminationSignals();  // SIGTERM and SIGINT act as Anuluj
    QApplication::setApplicationName(QStringLiteral("Wertal"));
    QApplication::setOrganizationName(QStringLiteral("Wertal"));
    // Qt's own dialogs and buttons speak Polish, dates and numbers too; sizes and column
    // widths the user sets are kept for the next run.
    installPolish(app);
    DatasetGrid::setRememberingLayout(true);
    setCommandLineWindowsDir(windirFromArguments(QApplication::arguments()));

    WizardWindow form;
    QObject::connect(&form, &QWizard::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    if (const QScreen* s = form.screen())
        form.move(s->availableGeometry().center() - form.frameGeometry().center() + form.pos());
    return app.exec();
}

}  // namespace wertal::app
