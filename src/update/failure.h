// A failure of the updater, carrying the message the page shows. Thrown inside the component
// and turned into the command's answer at its edge.
#pragma once

#include <stdexcept>

namespace korvex::update {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace korvex::update
