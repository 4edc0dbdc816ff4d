#pragma once
#include "data/Dataset.h"

namespace wertal::mapping {

// Bound controls stay still while an operation walks or rewrites a table, and follow it
// again afterwards even when the operation fails half-way.
class ControlsSuspended {
public:
    explicit ControlsSuspended(data::Dataset& d) : m_d(d) { m_d.disableControls(); }
    ~ControlsSuspended() { m_d.enableControls(); }
    ControlsSuspended(const ControlsSuspended&) = delete;
    ControlsSuspended& operator=(const ControlsSuspended&) = delete;

private:
    data::Dataset& m_d;
};

}  // namespace wertal::mapping
