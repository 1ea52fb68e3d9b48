// The six demo pieces the player ships with.
#pragma once

#include "dsp.h"

#include <cstddef>

namespace demosynth {

inline constexpr int kPieceCount = 6;
inline constexpr int kSeconds = 24;
inline constexpr std::size_t kFrames = static_cast<std::size_t>(kSeconds) * 44100u;

struct Piece {
    Bus mix;
    double drive; // how hard the final limiter is pushed; more for the beat-driven pieces
};

// 0 "Low Orbit" (electronic), 1 "Afterglow" (ambient), 2 "Night Circuit" (phonk),
// 3 "Soft Signal" (lo-fi), 4 "Glass Garden" (electronic), 5 "Last Light" (ambient).
Piece renderPiece(int index);

} // namespace demosynth
