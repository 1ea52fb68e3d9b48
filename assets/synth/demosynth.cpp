// Writes the player's six demo tracks, demo_0.wav to demo_5.wav, into the
// folder given on the command line: 24 seconds each, 44.1 kHz, 16-bit stereo.
//
//   demosynth <output folder>

#include "dsp.h"
#include "pieces.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

using namespace demosynth;

constexpr double kPeak = 0.891; // -1 dBFS
constexpr double kFadeIn = 0.06;
constexpr double kFadeOut = 1.5;

// Linear below the knee, then bends smoothly toward full scale: loud drum hits
// are rounded off instead of clipped.
double softLimit(double x) {
    constexpr double knee = 0.6;
    const double a = std::abs(x);
    if (a <= knee)
        return x;
    const double bent = knee + (1.0 - knee) * std::tanh((a - knee) / (1.0 - knee));
    return std::copysign(bent, x);
}

double peakOf(const Bus& bus) {
    double peak = 0.0;
    for (std::size_t i = 0; i < bus.frames(); ++i)
        peak = std::max({peak, std::abs(double(bus.l[i])), std::abs(double(bus.r[i]))});
    return peak;
}

void scale(Bus& bus, double gain) {
    for (std::size_t i = 0; i < bus.frames(); ++i) {
        bus.l[i] = static_cast<float>(bus.l[i] * gain);
        bus.r[i] = static_cast<float>(bus.r[i] * gain);
    }
}

// Final stage shared by every piece: take out sub-sonic rumble, limit, fade the
// very start and end so playback never begins or stops on a click, and set the
// peak level to -1 dBFS.
void master(Piece& piece) {
    Bus& bus = piece.mix;
    Svf rumbleL;
    Svf rumbleR;
    rumbleL.set(25.0, 0.707);
    rumbleR.set(25.0, 0.707);
    for (std::size_t i = 0; i < bus.frames(); ++i) {
        bus.l[i] = static_cast<float>(rumbleL.high(bus.l[i]));
        bus.r[i] = static_cast<float>(rumbleR.high(bus.r[i]));
    }

    const double peak = peakOf(bus);
    if (peak <= 0.0)
        return;
    const double drive = piece.drive / peak;
    const double length = static_cast<double>(bus.frames()) / kRate;
    // Fade curves are sine-squared: they leave and reach silence with zero slope.
    const auto fadeAt = [&](double t) {
        if (t >= kFadeIn && length - t >= kFadeOut)
            return 1.0;
        const double in = std::sin(0.5 * kPi * std::clamp(t / kFadeIn, 0.0, 1.0));
        const double out = std::sin(0.5 * kPi * std::clamp((length - t) / kFadeOut, 0.0, 1.0));
        return in * in * out * out;
    };
    for (std::size_t i = 0; i < bus.frames(); ++i) {
        const double fade = fadeAt(static_cast<double>(i) / kRate);
        bus.l[i] = static_cast<float>(softLimit(bus.l[i] * drive) * fade);
        bus.r[i] = static_cast<float>(softLimit(bus.r[i] * drive) * fade);
    }
    scale(bus, kPeak / peakOf(bus));
}

void putU16(std::vector<char>& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void putU32(std::vector<char>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void putTag(std::vector<char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

std::vector<char> encodeWav(const Bus& bus) {
    constexpr std::uint16_t channels = 2;
    constexpr std::uint16_t bits = 16;
    constexpr std::uint32_t rate = 44100;
    constexpr std::uint16_t blockAlign = channels * bits / 8;
    const auto dataBytes = static_cast<std::uint32_t>(bus.frames() * blockAlign);

    std::vector<char> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    putU32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1); // integer PCM
    putU16(out, channels);
    putU32(out, rate);
    putU32(out, rate * blockAlign);
    putU16(out, blockAlign);
    putU16(out, bits);
    putTag(out, "data");
    putU32(out, dataBytes);
    const auto sample = [](float v) {
        const long s = std::lround(std::clamp(double(v), -1.0, 1.0) * 32767.0);
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
    };
    for (std::size_t i = 0; i < bus.frames(); ++i) {
        putU16(out, sample(bus.l[i]));
        putU16(out, sample(bus.r[i]));
    }
    return out;
}

// Written beside the target and renamed into place, so an interrupted build
// never leaves a truncated file that looks up to date.
void writeFile(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::filesystem::path partial = path;
    partial += ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file)
            throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, path);
}

// Denormal numbers appear as reverb and filter tails die away; they are far
// slower to compute on x86 and inaudible, so they are flushed to zero. The
// setting is per thread.
void flushDenormals() {
#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        std::fprintf(stderr, "demosynth: cannot create %s: %s\n", folder.string().c_str(),
                     made.message().c_str());
        return 1;
    }

    // The pieces are independent, so they render side by side; each one's
    // samples do not depend on which thread made it.
    std::atomic<int> next{0};
    std::vector<std::string> errors(kPieceCount);
    const auto work = [&] {
        flushDenormals();
        for (int i = next++; i < kPieceCount; i = next++) {
            try {
                Piece piece = renderPiece(i);
                master(piece);
                writeFile(folder / ("demo_" + std::to_string(i) + ".wav"), encodeWav(piece.mix));
            } catch (const std::exception& e) {
                errors[static_cast<std::size_t>(i)] = e.what();
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 3u);
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();

    int status = 0;
    for (const std::string& e : errors) {
        if (!e.empty()) {
            std::fprintf(stderr, "demosynth: %s\n", e.c_str());
            status = 1;
        }
    }
    return status;
}
