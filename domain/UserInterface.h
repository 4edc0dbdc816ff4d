#pragma once
#include <QString>

namespace wertal {

// How the data module speaks to the user: message boxes in the wizard, standard error in
// the command line.
class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual void showMessage(const QString& text) = 0;  // plain message, one OK button
    virtual void showError(const QString& text) = 0;    // error box
    virtual void showInfo(const QString& text) = 0;     // information box
};

}  // namespace wertal
