// The one error type of the program: what() is UTF-8 text that the application's general error
// handler shows the user in a message box. Platforms raise it (a sound device that will not
// open), the model raises it (a settings file that cannot be written).
#pragma once

#include <stdexcept>

namespace tappero {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tappero
