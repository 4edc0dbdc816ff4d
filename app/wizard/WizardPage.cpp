#include "app/wizard/WizardPage.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace wertal::app {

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
