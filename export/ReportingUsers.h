#pragma once
#include <QString>

#include "data/Query.h"

namespace wertal {
class ReportingSide;
}

namespace wertal::exporting {

// Texts of the export's refusals and failures, exactly as the user sees them.
namespace texts {
inline const QString kApprovedReport =
    QStringLiteral("Nie można wykonać eksportu do zatwierdzonego sprawozdania w programie Olmara!");
inline const QString kLoginRequired =
    QStringLiteral("Aby dokonać eksportu musisz podać Nazwę użytkownika i Hasło dostępu \rdo programu Olmara!");
// The restore asks for the same login and right as the export, in its own words.
inline const QString kRestoreLoginRequired = QStringLiteral(
    "Aby przywrócić sprawozdania sprzed eksportu musisz podać Nazwę użytkownika i Hasło dostępu \rdo programu "
    "Olmara!");
inline const QString kLoginDialogFailed =
    QStringLiteral("Niepowodzenie przy otwarciu formularza z pytaniem o użytkownika i hasło!");
inline const QString kUserModuleFailed =
    QStringLiteral("Niepowodzenie przy tworzeniu modułu danych użytkownik i hasło!");
inline const QString kEmptyUser = QStringLiteral("Wprowadź identyfikator użytkownika");
inline const QString kUnknownUser = QStringLiteral("Taki użytkownik nie istnieje !");
inline const QString kWrongPassword = QStringLiteral("Błędne hasło");
inline const QString kUnknownPasswordForm = QStringLiteral(
    "Hasło tego użytkownika jest zapisane w programie Olmara w postaci, której Wertal nie potrafi sprawdzić. "
    "Eksportu nie wykonano. Zaloguj się jako użytkownik z hasłem zapisanym jawnie albo zmień hasło w programie "
    "Olmara.");
inline const QString kNoExportRight =
    QStringLiteral("Wybrany użytkownik nie ma wystarczjących uprawnień umożliwających eksport!");
inline const QString kReleaseFailed =
    QStringLiteral("Niepowodzenie przy zwalnianiu zasobów formularza z pytaniem o użytkownika i hasło!");
inline const QString kExportDialogFailed = QStringLiteral("Niepowodzenie przy otwarciu formularza Export jednostek!");
inline const QString kEmptyPlan = QStringLiteral(
    "Plan z programu Orvel jest pusty: eksport ustawiłby 0 we wszystkich pozycjach sprawozdań. "
    "Nic nie zapisano. Zaznacz typy jednostek (przycisk \"Typy jednostek\") i wykonaj porównanie ponownie.");
inline const QString kInterrupted = QStringLiteral(
    "Eksport przerwano na żądanie zakończenia programu. Wszystkie zmiany wycofano, sprawozdania są takie jak przed "
    "eksportem.");
inline const QString kRestoreInterrupted = QStringLiteral(
    "Przywracanie przerwano na żądanie zakończenia programu. Wszystkie zmiany wycofano, sprawozdania są takie jak "
    "przed przywróceniem.");
// The option of the reporting program's rights table that allows loading data into reports.
inline const QString kExportOption = QStringLiteral("Wczytywanie danych");
}  // namespace texts

// The reporting program's users and rights, read only.
class ReportingUsers {
public:
    enum class Login { Admitted, EmptyUser, UnknownUser, WrongPassword, UnknownPasswordForm };

    explicit ReportingUsers(ReportingSide& dm);
    ReportingUsers(const ReportingUsers&) = delete;
    ReportingUsers& operator=(const ReportingUsers&) = delete;

    // An InterBase reporting database names the tables "USER_" and "RIGHTS".
    void open();

    // Looks the user up by the user table's primary key and verifies the password. Only the
    // plain form (Ptype 0) is known here; any other stored form (or none) is refused as one
    // Wertal cannot check, never admitted unverified. The password is wiped before returning.
    Login checkUserPassword(const QString& user, QString& password);
    // The user's "Wczytywanie danych" right reads "Tak" exactly.
    bool checkExportRight(const QString& user);

    data::Table users;
    data::Table rights;

private:
    ReportingSide& m_dm;
};

// The error text of a refused login (empty for Admitted).
QString loginMessage(ReportingUsers::Login result);

// Overwrites and empties a password held in memory.
void wipe(QString& secret);

}  // namespace wertal::exporting
