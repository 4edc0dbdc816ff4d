#pragma once
#include <QString>
#include <stdexcept>

namespace wertal {

// How long work in the core reports its progress and learns that the user gave up. The wizard
// answers with a progress dialog; the command line and the tests leave it unset (no reporting,
// never cancelled).
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // What is being done now, as the user reads it ("Porównywanie jednostek...").
    virtual void setLabel(const QString& text) = 0;
    // A maximum of 0 means the amount of work is not known (a busy bar).
    virtual void setRange(int maximum) = 0;
    virtual void setValue(int value) = 0;
    // True once the user asked to cancel; work that may be cancelled then throws OperationCancelled.
    virtual bool cancelRequested() const = 0;
};

// Thrown by cancellable work when the user cancelled it; what it had changed is put back first.
class OperationCancelled : public std::runtime_error {
public:
    OperationCancelled() : std::runtime_error("Operacja przerwana przez użytkownika.") {}
};

}  // namespace wertal
