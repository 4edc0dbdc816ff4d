/*
 * Checks a reporting-program login and the export right against the user and rights tables of the
 * main data module's database. Each check closes and reopens its table so current rows are read,
 * then closes it again. Only a password stored in the plain form is compared, and both the
 * caller's password and the stored copy are overwritten before they are released.
 */
#include "export/dmUserAndPass.h"

#include "data/dmWertalMain.h"

namespace wertal::exporting {

TdtmUserAndPass::TdtmUserAndPass(TdtmWertalMain& dm)
    : tblUser(QStringLiteral("tblUser"), dm.DB, QStringLiteral("USER.DB")),
      tblRights(QStringLiteral("tblRights"), dm.DB, QStringLiteral("RIGHTS.db")),
      m_dm(dm) {
    DataModuleCreate();
}

void TdtmUserAndPass::DataModuleCreate() {
    // With no database in the main module, the tables keep the names given at construction.
    if (!m_dm.DB) return;
    tblUser.setTableName(m_dm.DB->tableName(QStringLiteral("USER.DB")));
    tblRights.setTableName(m_dm.DB->tableName(QStringLiteral("RIGHTS.db")));
}

void wipe(QString& secret) {
    // The zero fill writes over the characters in this string's buffer before clear and squeeze
    // release its storage.
    secret.fill(QChar(u'\0'));
    secret.clear();
    secret.squeeze();
}

TdtmUserAndPass::Login TdtmUserAndPass::CheckUserPassword(const QString& user, QString& password) {
    // The guard wipes the caller's password when the function leaves by any path, a throw
    // included.
    struct Wipe {
        QString& s;
        ~Wipe() { wipe(s); }
    } wipeOnReturn{password};

    tblUser.close();
    tblUser.open();
    if (!tblUser.findKey({user})) {
        tblUser.close();
        // An empty name that finds no row is EmptyUser, so the dialog asks for an identifier
        // rather than calling the user unknown.
        return user.isEmpty() ? Login::EmptyUser : Login::UnknownUser;
    }
    // A null Ptype is treated like any nonzero type: the password is not compared and the result
    // is UnknownPasswordForm.
    const bool plain = !tblUser.isNull(QStringLiteral("Ptype")) && tblUser.integer(QStringLiteral("Ptype")) == 0;
    bool verified = false;
    if (plain) {
        QString stored = tblUser.text(QStringLiteral("Pas"));
        verified = stored == password;
        wipe(stored);
    }
    tblUser.close();  // drops the stored passwords the table held in memory
    if (!plain) return Login::UnknownPasswordForm;
    return verified ? Login::Admitted : Login::WrongPassword;
}

bool TdtmUserAndPass::CheckExportRight(const QString& user) {
    tblRights.close();
    tblRights.open();
    // The row is found by the user and the export option together; only a non-null Val1 reading
    // exactly "Tak" grants the right.
    const bool found = tblRights.locate(QStringLiteral("UserID;Opcja"), {user, texts::kExportOption});
    const bool right = found && !tblRights.isNull(QStringLiteral("Val1")) &&
                       tblRights.text(QStringLiteral("Val1")) == QLatin1String("Tak");
    tblRights.close();
    return right;
}

// Admitted, and any value outside the enum, give an empty text.
QString loginMessage(TdtmUserAndPass::Login result) {
    switch (result) {
        case TdtmUserAndPass::Login::Admitted:
            return {};
        case TdtmUserAndPass::Login::EmptyUser:
            return texts::kEmptyUser;
        case TdtmUserAndPass::Login::UnknownUser:
            return texts::kUnknownUser;
        case TdtmUserAndPass::Login::WrongPassword:
            return texts::kWrongPassword;
        case TdtmUserAndPass::Login::UnknownPasswordForm:
            return texts::kUnknownPasswordForm;
    }
    return {};
}

}  // namespace wertal::exporting
