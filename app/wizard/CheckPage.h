#pragma once
#include "app/wizard/WizardPage.h"

class QPlainTextEdit;

namespace wertal::app {

// The summary of the check: what was compared, and whether the comparison may be shown.
class CheckPage : public WizardPage {
    Q_OBJECT
public:
    CheckPage(PageHost& host, QWidget* parent);
    // Coming to the page: compares afresh under a progress dialog and shows the summary, Next
    // only when the comparison may be shown. False when the user cancelled the comparison.
    bool enter();

    QPlainTextEdit* checkSummaryText = nullptr;
};

}  // namespace wertal::app
