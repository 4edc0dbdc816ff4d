#include "data/paradox/format.h"
namespace wertal::paradox {
}
