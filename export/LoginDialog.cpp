/*
 * Builds the modal login form for a reporting-program user and checks what is typed through the
 * ReportingUsers module given by setUserModule before each attempt. Enter in the user name moves
 * to the password, and Enter in the password clicks OK. OK accepts the dialog only when
 * checkUserPassword reports Admitted; every other outcome shows its message and leaves the dialog
 * open for another try.
 */
#include "export/LoginDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

#include "session/ReportingSide.h"
#include "export/ReportingUsers.h"

namespace wertal::exporting {

namespace {
// Turns every typed letter into upper case, as the reporting program keeps its user names.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    // Returning Acceptable after upper-casing means no input is ever refused: typing "abc" leaves
    // "ABC" in the edit, and that is the name later passed to the user lookup.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};
}  // namespace

LoginDialog::LoginDialog(ReportingSide& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(QStringLiteral("Użytkownik i Hasło"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    introLabel = new QLabel(QStringLiteral("Podaj nazwę użytkownika oraz hasło dostępu."), this);
    loginLabel = new QLabel(QStringLiteral("Nazwa Użytkownika:"), this);
    passwordLabel = new QLabel(QStringLiteral("Hasło dostępu:"), this);
    loginEdit = new QLineEdit(this);
    loginEdit->setObjectName(QStringLiteral("loginEdit"));
    loginEdit->setValidator(new UpperCase(loginEdit));
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    loginLabel->setBuddy(loginEdit);
    passwordLabel->setBuddy(passwordEdit);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    cancelButton = new QPushButton(QStringLiteral("Anuluj"), this);
    // Enter is handled per edit below, never by a default button.
    okButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(loginLabel, 0, 0);
    grid->addWidget(loginEdit, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(passwordEdit, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(introLabel);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The dialog sees each key press of both edits before the edit does, which is what lets Enter
    // move the focus or click OK.
    loginEdit->installEventFilter(this);
    passwordEdit->installEventFilter(this);
    // OK closes the dialog only through this check, so a refused login keeps it open.
    connect(okButton, &QPushButton::clicked, this, [this] {
        if (checkUserPassword()) accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true consumes the key, so the edit itself never receives Enter.
            if (watched == loginEdit) {
                passwordEdit->setFocus();
                return true;
            }
            if (watched == passwordEdit) {
                okButton->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool LoginDialog::checkUserPassword() {
    QString password = passwordEdit->text();
    // The edit is emptied before any check, so every failed attempt needs the password typed
    // again.
    passwordEdit->clear();
    // With no user module set, no check runs that would wipe the copy, so it is wiped here.
    if (!m_users) {
        wipe(password);
        m_dm.ui().showError(texts::kUserModuleFailed);
        return false;
    }
    ReportingUsers::Login result;
    try {
        // The module takes the password by reference and wipes it on return; the catch below wipes
        // it again when the check throws.
        result = m_users->checkUserPassword(loginEdit->text(), password);
    } catch (const std::exception& e) {
        wipe(password);
        m_dm.ui().showError(QString::fromUtf8(e.what()));
        return false;
    }
    // Any other result is turned into its text by loginMessage, and the focus goes back to the now
    // empty password.
    if (result == ReportingUsers::Login::Admitted) return true;
    m_dm.ui().showError(loginMessage(result));
    passwordEdit->setFocus();
    return false;
}

}  // namespace wertal::exporting
