#pragma once
#include <QString>

#include "config/Settings.h"
#include "domain/CheckContext.h"
#include "domain/UserInterface.h"

namespace wertal {

namespace data {
class Connection;
}

// What the history of exports, the restore and the login read of a check: the reporting
// program's database and data directory, what the check is about, the settings and the user.
class ReportingSide {
public:
    virtual ~ReportingSide() = default;
    // The reporting program's database; nullptr until start-up reached it.
    virtual data::Connection* reporting() const = 0;
    // The reporting program's Paradox data directory, also beside a server database: the
    // records of exports are kept next to it.
    virtual const QString& reportingDataDir() const = 0;
    virtual const CheckContext& context() const = 0;
    virtual const Settings& settings() const = 0;
    virtual UserInterface& ui() = 0;
};

}  // namespace wertal
