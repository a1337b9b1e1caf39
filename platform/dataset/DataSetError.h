#pragma once
// Errors raised by the dataset layer: a closed dataset asked for rows, a field that does
// not exist, a write outside edit or insert state, a required field left empty.
#include "core/Error.h"

namespace dataset {

class DataSetError : public core::Error {
public:
    using core::Error::Error;
};

} // namespace dataset
