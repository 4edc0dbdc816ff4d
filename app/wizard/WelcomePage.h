#pragma once
#include "app/wizard/WizardPage.h"
#include "session/CheckSession.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wertal::app {

// The first page: the JST's identity, the buttons of the unit and history dialogs, the year and
// period, and the method of the comparison.
class WelcomePage : public WizardPage {
    Q_OBJECT
public:
    WelcomePage(PageHost& host, QWidget* parent);

    // A unit-level installation: the method by budgetary units, and no other.
    void fixMethodOnUnits();
    // The JST, the year and the period of the session's context.
    void showContext();
    // The method the page has chosen; start-up must have bound the page.
    CheckSession::Method method() const;

    QLineEdit* jstNameField = nullptr;
    QLineEdit* wkField = nullptr;
    QLineEdit* pkField = nullptr;
    QLineEdit* gkField = nullptr;
    QLineEdit* gtField = nullptr;
    QLineEdit* ptField = nullptr;
    QLineEdit* jstTypeField = nullptr;
    QLineEdit* regonField = nullptr;
    QPushButton* unitTypesButton = nullptr;
    QPushButton* unitMappingButton = nullptr;
    QPushButton* historyButton = nullptr;
    QComboBox* yearList = nullptr;
    QComboBox* periodList = nullptr;
    QGroupBox* methodGroup = nullptr;
    QRadioButton* methodJst = nullptr;
    QRadioButton* methodUnits = nullptr;

private:
    void yearChosen(int index);
    void periodChosen(int index);
};

}  // namespace wertal::app
