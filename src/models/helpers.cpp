/*
 * Compares two vectors by the angle between them, and turns a length in seconds or a size in bytes
 * into short display text; the functions share no state.
 */
#include "models/helpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

std::optional<double> cosine(std::span<const double> a, std::span<const double> b) {
    if (a.empty() || a.size() != b.size())
        return std::nullopt;
    double dot = 0;
    double normA = 0;
    double normB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double x = a[i];
        const double y = b[i];
        if (!std::isfinite(x) || !std::isfinite(y))
            return std::nullopt;
        dot += x * y;
        normA += x * x;
        normB += y * y;
    }
    if (normA == 0 || normB == 0)
        return std::nullopt;
    // Rounding can carry the quotient of parallel vectors just past 1, so it is held to the range.
    return std::clamp(dot / std::sqrt(normA * normB), -1.0, 1.0);
}

QString clock(double seconds) {
    constexpr double kTenDays = 864000;
    // Rounding comes before the split into minutes, so 59.6 gives "1:00" and not "0:60". NaN and
    // infinity become 0 before the integer cast.
    const double s = std::isfinite(seconds) ? std::clamp(std::round(seconds), 0.0, kTenDays) : 0.0;
    const auto whole = static_cast<qint64>(s);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString fileSize(qint64 bytes) {
    const bool gib = bytes >= (qint64(1) << 30);
    const int shift = gib ? 30 : 20;
    // Tenths of the unit, rounded on the exact value with halves upward.
    // Whole units and the remainder are split first so nothing overflows:
    // tenths = whole * 10 + floor((rest * 10 + unit / 2) / unit).
    const qint64 whole = bytes >> shift; // arithmetic shift: floor, negatives too
    const qint64 rest = bytes - (whole << shift);
    // For 1,572,864 bytes, whole is 1 and rest 524,288, so tenths is 10 + 5 and the text reads
    // 1.5. For -1 byte, whole is -1 and the rest adds 10 tenths, which gives 0.0 without a sign.
    const qint64 tenths = whole * 10 + ((rest * 10 + (qint64(1) << (shift - 1))) >> shift);
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    const QString number = QStringLiteral("%1%2.%3")
                               .arg(tenths < 0 ? QStringLiteral("-") : QString())
                               .arg(magnitude / 10)
                               .arg(magnitude % 10);
    return gib ? QCoreApplication::translate("fileSize", "%1 ГБ").arg(number)
               : QCoreApplication::translate("fileSize", "%1 МБ").arg(number);
}
