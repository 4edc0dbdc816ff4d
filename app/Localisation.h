#pragma once

class QCoreApplication;

namespace wertal::app {

// Polish everywhere, whatever the system's locale: dates and numbers, Qt's own dialogs (its
// Polish catalogue) and the texts Qt's catalogue lacks (ours). The translators are owned by
// the application. False when a catalogue could not be loaded (the program runs on, partly
// in English).
bool installPolish(QCoreApplication& app);

}  // namespace wertal::app
