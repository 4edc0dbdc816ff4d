#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace wertal {
class ReportingSide;
}

namespace wertal::exporting {

class ReportingUsers;

// "Użytkownik i Hasło": the login of a reporting-program user before the first export.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(ReportingSide& dm, QWidget* parent = nullptr);

    // The user module of the current attempt (created anew for each one).
    void setUserModule(ReportingUsers* module) { m_users = module; }

    // OK and Enter in the password: closes with the OK result when the user and password are
    // right; otherwise shows why and stays open. The typed password is cleared either way.
    bool checkUserPassword();

    QLabel* introLabel;
    QLabel* loginLabel;
    QLabel* passwordLabel;
    QLineEdit* loginEdit;
    QLineEdit* passwordEdit;
    QPushButton* okButton;
    QPushButton* cancelButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReportingSide& m_dm;
    ReportingUsers* m_users = nullptr;
};

}  // namespace wertal::exporting
