/*
 * Decides whether an export may start and admits a user to it; login() checks the password, then
 * hands over to admitChecked(), the only place m_admitted and m_user are set.
 */
#include "export/ExportSession.h"

#include "export/ExportEngine.h"
#include "export/ReportingUsers.h"
#include "session/ExportSide.h"

namespace wertal::exporting {

QString ExportSession::refusal(ExportSide& side) const {
    side.refreshReportTexts();
    if (approvedReportTicked(side)) return texts::kApprovedReport;
    if (side.comparedPlanEmpty()) return texts::kEmptyPlan;
    return {};
}

QString ExportSession::login(ReportingSide& dm, const QString& user, QString& password) {
    ReportingUsers users(dm);
    const auto result = users.checkUserPassword(user, password);  // wipes the password
    // A refused password returns its message before the right is checked, leaving any earlier
    // admission untouched.
    if (result != ReportingUsers::Login::Admitted) return loginMessage(result);
    return admitChecked(users, user);
}

QString ExportSession::admitChecked(ReportingUsers& users, const QString& user) {
    if (!users.checkExportRight(user)) return texts::kNoExportRight;
    m_admitted = true;
    m_user = user;
    return {};
}

}  // namespace wertal::exporting
