#include "app/wizard/WizardPage.h"

#include <QLabel>
#include <QLineEdit>

namespace wertal::app {

void WizardPage::setComplete(bool on) {
    if (m_complete == on) return;
    m_complete = on;
    emit completeChanged();
}

QLabel* pageLabel(const QString& text, QWidget* parent, const char* name) {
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

}  // namespace wertal::app
