#include <stdexcept>

#include "demo/DemoInstallation.h"

namespace wertal::demo {

// Replaced by the Paradox writer once the reporting directory can be written.
std::unique_ptr<ReportingSink> makeParadoxSink(const QString&, const Options&) {
    throw std::runtime_error("Zapis bazy sprawozdań w tabelach Paradox nie jest jeszcze dostępny; użyj --reporting firebird");
}

}  // namespace wertal::demo
