/*
 * Declares the main window as a QWizard that owns its UserInterface and its TdtmWertalMain data
 * module through unique pointers. It keeps raw pointers to the context labels, the year and period
 * combo boxes and the comparison-method radio group, and overrides showEvent next to a private
 * FormShow and an m_shown flag.
 */
#pragma once
#include <QWizard>
#include <memory>

class QLabel;
class QComboBox;
class QGroupBox;
class QRadioButton;

namespace wertal {
class TdtmWertalMain;
class UserInterface;
}

namespace wertal::app {

// The main window: the wizard that leads from the context to the comparison.
class TfrmWertal : public QWizard {
    Q_OBJECT
public:
    explicit TfrmWertal(QWidget* parent = nullptr);
    ~TfrmWertal() override;

    // The window keeps ownership of the data module; the pointer stays valid only while the window
    // holds it.
    TdtmWertalMain* dataModule() const { return m_dm.get(); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    void showContext();

    std::unique_ptr<UserInterface> m_ui;
    std::unique_ptr<TdtmWertalMain> m_dm;
    bool m_shown = false;
    QLabel* m_nazwa = nullptr;
    QLabel* m_kodGus = nullptr;
    QLabel* m_typ = nullptr;
    QLabel* m_regon = nullptr;
    QComboBox* lcRok = nullptr;
    QComboBox* lcOkres = nullptr;
    QGroupBox* rgMetodaPor = nullptr;
    QRadioButton* m_byJst = nullptr;
    QRadioButton* m_byUnits = nullptr;
};

}  // namespace wertal::app
