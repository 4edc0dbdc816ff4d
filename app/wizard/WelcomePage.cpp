#include "app/wizard/WelcomePage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWizard>

#include "session/CheckData.h"

namespace wertal::app {
namespace {

// The page's watermark: a plan sheet beside report columns and a tick, on white.
QPixmap drawWatermark(const QSize& size) {
    // Everything is painted in fractions of the given size, so any size scales the same picture.
    // The constructor asks for 164 by 380.
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();

    QLinearGradient band(0, 0, w, 0);
    band.setColorAt(0, QColor(18, 64, 120));
    band.setColorAt(1, QColor(52, 118, 186));
    // The gradient runs left to right over the whole pixmap. A white rounded panel then covers
    // most of it, inset 12% at the sides and 8% at the top and bottom.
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
        // Six lines split the sheet into seven bands. Odd-numbered lines stop 24 pixels short of
        // the right edge and even ones stop 10 short, so the line ends are ragged.
        const qreal y = sheet.top() + sheet.height() * i / 7.0;
        p.drawLine(QPointF(sheet.left() + 6, y), QPointF(sheet.right() - (i % 2 ? 24 : 10), y));
    }

    // Plan and report side by side: pairs of columns, one pair differing.
    const qreal base = h * 0.78;
    const qreal colW = w * 0.07;
    // Each pair holds a plan height and a report height as fractions of h. Only the third pair
    // differs, 0.2 against 0.13. The report column is green where its pair agrees and yellow where
    // it differs.
    const qreal heights[][2] = {{0.16, 0.16}, {0.24, 0.24}, {0.2, 0.13}, {0.28, 0.28}};
    for (int i = 0; i < 4; ++i) {
        // Pairs step by 2.2 column widths, which leaves 0.2 of a width between pairs. With w =
        // 164, a column is about 11.5 pixels wide.
        const qreal x = w * 0.21 + i * colW * 2.2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(18, 64, 120));
        // Columns rise from a base line at 78% of the height, so each top is the base minus the
        // column's height.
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

}  // namespace

WelcomePage::WelcomePage(PageHost& host, QWidget* parent) : WizardPage(host, parent) {
    setObjectName(QStringLiteral("WelcomePage"));
    setTitle(QStringLiteral("Wertal"));
    setSubTitle(
        QStringLiteral("Wybierz odpowiednie dane i zaznacz odpowiednie opcje w celu kontroli Planu Budżetowego"));
    // The watermark is drawn once, here at construction.
    setPixmap(QWizard::WatermarkPixmap, drawWatermark(QSize(164, 380)));

    // The JST's identity, the two dialogs' buttons, the year and period, the method: one under
    // another, each as wide as its texts need in the font in use.
    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("methodBox"));
    auto* ident = new QGridLayout(box);
    ident->setHorizontalSpacing(6);
    // Widths are measured in the page's font at construction. They are fixed from then on, so a
    // later font change leaves them as they are.
    const QFontMetrics fm(font());
    const auto codeEdit = [&](const char* name, int digits) {
        QLineEdit* e = readOnlyEdit(box, name);
        // Each code field is as wide as its count of zeros plus 14 pixels. Where '0' is 7 pixels
        // wide, a two-digit field is 28 pixels.
        e->setFixedWidth(fm.horizontalAdvance(QString(digits, QLatin1Char('0'))) + 14);
        return e;
    };
    ident->addWidget(pageLabel(QStringLiteral("Nazwa JST:"), box), 0, 0);
    // The name spans columns 1 to 4 and reaches the stretching column 4, so it takes the box's
    // spare width while the code fields keep their fixed widths.
    ident->addWidget(jstNameField = readOnlyEdit(box, "jstNameField"), 0, 1, 1, 4);
    ident->addWidget(pageLabel(QStringLiteral("Kod GUS:"), box), 1, 0);
    auto* codes = new QHBoxLayout;
    codes->setSpacing(4);
    codes->addWidget(wkField = codeEdit("wkField", 2));
    codes->addWidget(pkField = codeEdit("pkField", 2));
    codes->addWidget(gkField = codeEdit("gkField", 2));
    codes->addWidget(gtField = codeEdit("gtField", 1));
    codes->addWidget(ptField = codeEdit("ptField", 1));
    // The five code fields share one cell, left aligned. They are sized for 2, 2, 2, 1 and 1
    // digits.
    ident->addLayout(codes, 1, 1, Qt::AlignLeft);
    ident->addWidget(pageLabel(QStringLiteral("Typ:"), box), 1, 2, Qt::AlignRight);
    ident->addWidget(jstTypeField = readOnlyEdit(box, "jstTypeField"), 1, 3);
    // The type field is sized to a four-letter sample text, and the REGON field below it to
    // fourteen zeros.
    jstTypeField->setFixedWidth(fm.horizontalAdvance(QStringLiteral("MNPP")) + 14);
    ident->setColumnStretch(4, 1);
    ident->addWidget(pageLabel(QStringLiteral("REGON:"), box), 2, 0);
    ident->addWidget(regonField = readOnlyEdit(box, "regonField"), 2, 1, Qt::AlignLeft);
    regonField->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00000000000000")) + 14);

    // The dialogs behind these buttons are the window's to open.
    unitTypesButton = new QPushButton(QStringLiteral("Typy jednostek"), this);
    unitTypesButton->setObjectName(QStringLiteral("unitTypesButton"));
    // Each button gets at least a fixed size, grown to its size hint when the text needs more, so
    // a larger font doesn't clip the text.
    unitTypesButton->setMinimumSize(QSize(101, 26).expandedTo(unitTypesButton->sizeHint()));
    unitMappingButton = new QPushButton(QStringLiteral("Przypisania jednostek"), this);
    unitMappingButton->setObjectName(QStringLiteral("unitMappingButton"));
    unitMappingButton->setMinimumSize(QSize(134, 26).expandedTo(unitMappingButton->sizeHint()));
    historyButton = new QPushButton(QStringLiteral("Historia eksportu"), this);
    historyButton->setObjectName(QStringLiteral("historyButton"));
    historyButton->setMinimumSize(QSize(108, 26).expandedTo(historyButton->sizeHint()));
    auto* dialogs = new QHBoxLayout;
    // The stretch in front pushes the three buttons to the right.
    dialogs->addStretch(1);
    dialogs->addWidget(unitTypesButton);
    dialogs->addSpacing(12);
    dialogs->addWidget(unitMappingButton);
    dialogs->addSpacing(12);
    dialogs->addWidget(historyButton);

    yearList = new QComboBox(this);
    yearList->setObjectName(QStringLiteral("yearList"));
    yearList->setMinimumWidth(90);
    periodList = new QComboBox(this);
    periodList->setObjectName(QStringLiteral("periodList"));
    periodList->setMinimumWidth(150);
    // The period list widens to fit its longest text and never goes below 150 pixels.
    periodList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only on a user's choice, not on setCurrentIndex. Refilling the lists in
    // showContext therefore doesn't call back into yearChosen or periodChosen.
    connect(yearList, qOverload<int>(&QComboBox::activated), this, &WelcomePage::yearChosen);
    connect(periodList, qOverload<int>(&QComboBox::activated), this, &WelcomePage::periodChosen);
    auto* context = new QHBoxLayout;
    QLabel* rokLabel = pageLabel(QStringLiteral("Rok budż:"), this, "yearLabel");
    QLabel* okresLabel = pageLabel(QStringLiteral("Okres"), this, "periodLabel");
    rokLabel->setBuddy(yearList);
    okresLabel->setBuddy(periodList);
    context->addWidget(rokLabel);
    context->addWidget(yearList);
    context->addSpacing(20);
    context->addWidget(okresLabel);
    context->addWidget(periodList);
    context->addStretch(1);

    methodGroup = new QGroupBox(QStringLiteral("Wybierz metodę porównywania"), this);
    methodGroup->setObjectName(QStringLiteral("methodGroup"));
    auto* methods = new QVBoxLayout(methodGroup);
    // Adding the buttons to methodGroup's layout makes the group their parent, so the two buttons
    // are mutually exclusive.
    methods->addWidget(methodJst = new QRadioButton(QStringLiteral("Porównywanie według JST")));
    methods->addWidget(methodUnits = new QRadioButton(QStringLiteral("Porównywanie według Jednostek Budżetowych")));

    auto* l = new QVBoxLayout(this);
    l->addWidget(box);
    l->addLayout(dialogs);
    l->addSpacing(12);
    l->addLayout(context);
    l->addSpacing(12);
    l->addWidget(methodGroup);
    l->addStretch(1);
    // By JST is the starting method.
    methodJst->setChecked(true);

    // Reading order: the dialogs' buttons, the year and period, the method.
    setTabOrder(unitTypesButton, unitMappingButton);
    setTabOrder(unitMappingButton, historyButton);
    setTabOrder(historyButton, yearList);
    setTabOrder(yearList, periodList);
    setTabOrder(periodList, methodJst);
    setTabOrder(methodJst, methodUnits);
}

void WelcomePage::fixMethodOnUnits() {
    methodUnits->setChecked(true);
    // Disabling the group stops the user from switching back. method() also checks the session, so
    // it reports by units whatever the buttons show.
    methodGroup->setEnabled(false);
}

CheckSession::Method WelcomePage::method() const {
    // The session's fixed flag overrides the buttons. With methodJst checked and the method fixed
    // on units, the result is ByUnits.
    const bool byJst = methodJst->isChecked() && !session()->methodFixedOnUnits();
    return byJst ? CheckSession::Method::ByJst : CheckSession::Method::ByUnits;
}

void WelcomePage::showContext() {
    // Without a context, the fields and lists keep what they showed before.
    if (!session()->hasContext()) return;
    const CheckContext& c = session()->checkContext();
    const JstIdentity& jst = c.jst();
    jstNameField->setText(jst.name);
    wkField->setText(jst.wk);
    pkField->setText(jst.pk);
    gkField->setText(jst.gk);
    gtField->setText(jst.gt);
    ptField->setText(jst.pt);
    jstTypeField->setText(jst.type);
    regonField->setText(jst.regon);
    // Each field's cursor returns to the start, so a long value shows from its beginning.
    for (QLineEdit* e : {jstNameField, wkField, pkField, gkField, gtField, ptField, jstTypeField, regonField})
        e->setCursorPosition(0);

    // The year list shows the years in full and stands on the context's year.
    yearList->clear();
    for (const CheckSession::Year& y : session()->years()) yearList->addItem(y.full, y.code);
    // findData returns -1 when the context's year code is not in the list, and that leaves the
    // list with no current item.
    yearList->setCurrentIndex(yearList->findData(c.year().code()));
    // The period list shows the periods' texts, keyed as the context keys its period.
    periodList->clear();
    for (const CheckSession::Period& p : session()->periods()) periodList->addItem(p.text, p.key);
    periodList->setCurrentIndex(periodList->findData(c.period().key));
}

void WelcomePage::yearChosen(int index) {
    // An index of -1 means nothing was chosen. Without a bound session there is nothing to change.
    if (!session() || index < 0) return;
    // The item's data, the year code stored in showContext, goes to the session, not the shown
    // text.
    const QString rok = yearList->itemData(index).toString();
    // showContext runs after chooseYear in the same guarded call, so it reads the context that the
    // choice left.
    host().guarded([&] {
        session()->chooseYear(rok);
        showContext();
    });
}

void WelcomePage::periodChosen(int index) {
    if (!session() || index < 0) return;
    // As with the year, the period's key is passed rather than its text.
    const QString opZam = periodList->itemData(index).toString();
    host().guarded([&] {
        session()->choosePeriod(opZam);
        showContext();
    });
}

}  // namespace wertal::app
