#pragma once

#include <stdexcept>

// A failure of the machine the player runs on: preferences, the secure
// store, folders and files.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
