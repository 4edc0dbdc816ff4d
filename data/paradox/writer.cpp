#include "data/paradox/format.h"
namespace wertal::paradox {
struct Transaction::Impl {};
Transaction::Transaction(const QString&, const OpenOptions&) {}
Transaction::~Transaction() = default;
void recoverDirectory(const QString&) {}
void setCommitStepHook(std::function<void(int)>) {}
void createTable(const QString&, const TableSpec&) {}
}
