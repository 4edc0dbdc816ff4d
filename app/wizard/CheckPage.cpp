/*
 * Builds the check page: a read-only, bold, always-scrolling text box fills the page. enter() runs
 * the session's checkSummary under the host's progress dialog, then shows the returned lines
 * joined by newlines.
 */
#include "app/wizard/CheckPage.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "session/CheckSession.h"

namespace wertal::app {

CheckPage::CheckPage(PageHost& host, QWidget* parent) : WizardPage(host, parent) {
    setObjectName(QStringLiteral("CheckPage"));
    setTitle(QStringLiteral("Wertal"));
    setSubTitle(QStringLiteral("Sprawdź poprawność porównywanch danych"));
    checkSummaryText = new QPlainTextEdit(this);
    checkSummaryText->setObjectName(QStringLiteral("checkSummaryText"));
    checkSummaryText->setReadOnly(true);
    checkSummaryText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont bold = checkSummaryText->font();
    bold.setBold(true);
    checkSummaryText->setFont(bold);
    auto* l = new QVBoxLayout(this);
    l->addWidget(checkSummaryText);
}

bool CheckPage::enter() {
    QStringList lines;
    bool canGoOn = false;
    const bool done = host().withProgress(QStringLiteral("Porównywanie planu ze sprawozdaniami..."),
                                          [&] { canGoOn = session()->checkSummary(lines); });
    // When withProgress reports the run as not finished, the previous text and completion state
    // are left untouched.
    if (!done) return false;
    checkSummaryText->setPlainText(lines.join(QLatin1Char('\n')));
    // Next follows checkSummary's own verdict, not whether it produced any lines.
    setComplete(canGoOn);
    return true;
}

}  // namespace wertal::app
