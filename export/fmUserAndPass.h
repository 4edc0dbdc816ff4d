#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace wertal {
class TdtmWertalMain;
}

namespace wertal::exporting {

class TdtmUserAndPass;

// "Użytkownik i Hasło": the login of a reporting-program user before the first export.
class TfrmUserAndPass : public QDialog {
    Q_OBJECT
public:
    TfrmUserAndPass(TdtmWertalMain& dm, QWidget* parent = nullptr);

    // The user module of the current attempt (created anew for each one).
    void setUserModule(TdtmUserAndPass* module) { m_users = module; }

    // OK and Enter in the password: closes with the OK result when the user and password are
    // right; otherwise shows why and stays open. The typed password is cleared either way.
    bool CheckUserPassword();

    QLabel* Label1;
    QLabel* lblLogin;
    QLabel* lblPassword;
    QLineEdit* edtLogin;
    QLineEdit* edtPassword;
    QPushButton* btnOK;
    QPushButton* btnAnuluj;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TdtmWertalMain& m_dm;
    TdtmUserAndPass* m_users = nullptr;
};

}  // namespace wertal::exporting
