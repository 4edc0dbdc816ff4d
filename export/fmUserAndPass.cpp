/*
 * A modal login dialog in which every character typed into the login edit is upper-cased by a
 * local validator. Enter in the login edit moves focus to the password, and Enter in the password
 * clicks OK. OK runs CheckUserPassword, which takes the typed password out of its edit first,
 * passes the user and password to the module set through setUserModule, and accepts only on an
 * Admitted result. Each failure (no module, a thrown exception or any other login result) is shown
 * through the main data module's UI and leaves the dialog open.
 */
#include "export/fmUserAndPass.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

#include "data/dmWertalMain.h"
#include "export/dmUserAndPass.h"

namespace wertal::exporting {

namespace {
// Turns every typed letter into upper case, as the reporting program keeps its user names.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the whole text instead of rejecting lower case, so typing "abc" leaves "ABC" in the
    // edit; nothing is ever reported as Intermediate or Invalid.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};
}  // namespace

TfrmUserAndPass::TfrmUserAndPass(TdtmWertalMain& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
    setObjectName(QStringLiteral("frmUserAndPass"));
    setWindowTitle(QStringLiteral("Użytkownik i Hasło"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Podaj nazwę użytkownika oraz hasło dostępu."), this);
    lblLogin = new QLabel(QStringLiteral("Nazwa Użytkownika:"), this);
    lblPassword = new QLabel(QStringLiteral("Hasło dostępu:"), this);
    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    // The validator is parented to the edit, so it is deleted with it.
    edtLogin->setValidator(new UpperCase(edtLogin));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    lblLogin->setBuddy(edtLogin);
    lblPassword->setBuddy(edtPassword);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
    // Enter is handled per edit below, never by a default button.
    btnOK->setAutoDefault(false);
    btnAnuluj->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(lblLogin, 0, 0);
    grid->addWidget(edtLogin, 0, 1);
    grid->addWidget(lblPassword, 1, 0);
    grid->addWidget(edtPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAnuluj);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized, in line with the fixed-size window
    // flag set above.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Both edits pass their key presses to eventFilter before handling them, which is how Enter is
    // caught.
    edtLogin->installEventFilter(this);
    edtPassword->installEventFilter(this);
    // The dialog closes with Accepted only when the check admits the user; on failure it stays
    // open with the error already shown.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (CheckUserPassword()) accept();
    });
    connect(btnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
}

// Only Return and Enter in the two edits are consumed, because returning true keeps the edit from
// seeing them; every other event goes on to the base filter.
bool TfrmUserAndPass::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtLogin) {
                edtPassword->setFocus();
                return true;
            }
            if (watched == edtPassword) {
                // click() runs the same connected lambda as a mouse click, so the Enter path and
                // the OK button share one check.
                btnOK->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmUserAndPass::CheckUserPassword() {
    // The password is copied out and the edit is cleared at once, so the edit is empty whatever
    // the outcome below.
    QString password = edtPassword->text();
    edtPassword->clear();
    // Without a module set for this attempt there is nothing to check against, so the attempt
    // fails with the fixed module-failure text.
    if (!m_users) {
        wipe(password);
        m_dm.ui().showError(texts::kUserModuleFailed);
        return false;
    }
    TdtmUserAndPass::Login result;
    try {
        // An exception from the module counts as a refusal and is shown with its own message, read
        // as UTF-8.
        result = m_users->CheckUserPassword(edtLogin->text(), password);
    } catch (const std::exception& e) {
        wipe(password);
        m_dm.ui().showError(QString::fromUtf8(e.what()));
        return false;
    }
    // Only Admitted accepts. Any other result becomes its message through loginMessage, and focus
    // returns to the now-empty password so it can be typed again.
    if (result == TdtmUserAndPass::Login::Admitted) return true;
    m_dm.ui().showError(loginMessage(result));
    edtPassword->setFocus();
    return false;
}

}  // namespace wertal::exporting
