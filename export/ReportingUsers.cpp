/*
 * Reads the reporting program's user and rights tables to admit a user by password and to test the
 * export right. Each check closes and reopens its table so it reads current rows, then closes it
 * again. A password is compared only when it is stored in the plain form, and both the typed and
 * the stored copy are overwritten before they are released.
 */
#include "export/ReportingUsers.h"

#include "session/ReportingSide.h"
#include "data/FieldNames.h"

namespace wertal::exporting {

ReportingUsers::ReportingUsers(ReportingSide& dm)
    : users(QStringLiteral("users"), dm.reporting(), QStringLiteral("USER.DB")),
      rights(QStringLiteral("rights"), dm.reporting(), QStringLiteral("RIGHTS.db")),
      m_dm(dm) {
    open();
}

void ReportingUsers::open() {
    // Without a reporting database the tables keep the names given at construction.
    if (!m_dm.reporting()) return;
    users.setTableName(m_dm.reporting()->tableName(QStringLiteral("USER.DB")));
    rights.setTableName(m_dm.reporting()->tableName(QStringLiteral("RIGHTS.db")));
}

void wipe(QString& secret) {
    // Filling with zero characters writes over the text in this string's buffer before clear and
    // squeeze release its storage.
    secret.fill(QChar(u'\0'));
    secret.clear();
    secret.squeeze();
}

ReportingUsers::Login ReportingUsers::checkUserPassword(const QString& user, QString& password) {
    // The guard's destructor wipes the caller's password on every return path, and also when a
    // table call throws.
    struct Wipe {
        QString& s;
        ~Wipe() { wipe(s); }
    } wipeOnReturn{password};

    users.close();
    users.open();
    if (!users.findKey({user})) {
        users.close();
        // A lookup that fails on an empty name is reported as EmptyUser, not as an unknown user.
        return user.isEmpty() ? Login::EmptyUser : Login::UnknownUser;
    }
    // A null Ptype counts as not plain, so it ends in UnknownPasswordForm like any nonzero type;
    // Ptype 1, for example, never reaches the comparison.
    const bool plain = !users.isNull(field::Ptype) && users.integer(field::Ptype) == 0;
    bool verified = false;
    if (plain) {
        QString stored = users.text(field::Pas);
        verified = stored == password;
        wipe(stored);
    }
    users.close();  // drops the stored passwords the table held in memory
    if (!plain) return Login::UnknownPasswordForm;
    return verified ? Login::Admitted : Login::WrongPassword;
}

bool ReportingUsers::checkExportRight(const QString& user) {
    rights.close();
    rights.open();
    const bool found = rights.locate(QStringLiteral("UserID;Opcja"), {user, texts::kExportOption});
    // The right holds only when the row exists and Val1 is exactly "Tak"; a missing row, a null
    // value or any other text gives false.
    const bool right = found && !rights.isNull(field::Val1) && rights.text(field::Val1) == QLatin1String("Tak");
    rights.close();
    return right;
}

QString loginMessage(ReportingUsers::Login result) {
    switch (result) {
        case ReportingUsers::Login::Admitted:
            return {};
        case ReportingUsers::Login::EmptyUser:
            return texts::kEmptyUser;
        case ReportingUsers::Login::UnknownUser:
            return texts::kUnknownUser;
        case ReportingUsers::Login::WrongPassword:
            return texts::kWrongPassword;
        case ReportingUsers::Login::UnknownPasswordForm:
            return texts::kUnknownPasswordForm;
    }
    return {};
}

}  // namespace wertal::exporting
