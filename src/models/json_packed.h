#pragma once

#include "models/json.h"

#include <mutex>
#include <vector>

// The numbers of a packed array, and the array they stand for, made only when
// someone asks for it as a list of values. (Here for the value, the reader
// that makes it and the writer.)
struct Json::Packed {
    std::vector<double> values;
    // Which values were written as integers; empty when none was. Only
    // integers that a double holds exactly are packed.
    std::vector<bool> integral;
    mutable std::once_flag unpacking;
    mutable JsonArray unpacked;

    [[nodiscard]] Json at(std::size_t i) const {
        Json out;
        const bool integer = !integral.empty() && integral[i];
        out.m_value = Number{values[i], integer ? static_cast<qint64>(values[i]) : 0, integer};
        return out;
    }

    [[nodiscard]] const JsonArray& array() const {
        std::call_once(unpacking, [this] {
            unpacked.reserve(values.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                unpacked.push_back(at(i));
        });
        return unpacked;
    }
};
