#pragma once

#include <QString>

#include <optional>
#include <span>

// Cosine similarity in −1…1; absent for empty or unequal lengths, a zero
// vector, or any NaN or infinity.
[[nodiscard]] std::optional<double> cosine(std::span<const double> a, std::span<const double> b);

// Seconds as "m:ss", rounded half away from zero and held to 0…10 days.
[[nodiscard]] QString clock(double seconds);

// Bytes as "12.3 МБ" below 1 GiB, else "1.2 ГБ".
[[nodiscard]] QString fileSize(qint64 bytes);
