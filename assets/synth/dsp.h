// Building blocks for the demo-track synthesiser: buffers, oscillators, envelopes,
// filters and the few effects the pieces share. Everything is plain C++ so the
// generator builds without Qt, and nothing here reads a clock or a system random
// source, so every build writes the same samples.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace demosynth {

inline constexpr double kRate = 44100.0;
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// xorshift64*: the same sequence on every compiler and library, which the
// <random> distributions do not promise.
class Rng {
public:
    explicit Rng(std::uint64_t seed)
        : state_(seed != 0 ? seed : 0x9E3779B97F4A7C15ull) {
        for (int i = 0; i < 4; ++i)
            next();
    }
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double bipolar() { return uniform() * 2.0 - 1.0; }

private:
    std::uint64_t state_;
};

inline double noteHz(double midi) {
    return 440.0 * std::exp2((midi - 69.0) / 12.0);
}
inline double centsToRatio(double cents) {
    return std::exp2(cents / 1200.0);
}

struct Frame {
    double l = 0.0;
    double r = 0.0;
};

// Equal-power placement: -1 is hard left, +1 hard right.
inline Frame panned(double v, double pan) {
    const double a = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    return {v * std::cos(a), v * std::sin(a)};
}

// Every piece works with several 24-second buffers. Handing freed ones back
// out, instead of asking the system for fresh zeroed pages each time, was a
// large share of the run time. One pool per thread, so no locking.
class BufferPool {
public:
    static std::vector<float> take(std::size_t frames) {
        std::vector<std::vector<float>>& spare = pool();
        for (auto it = spare.begin(); it != spare.end(); ++it) {
            if (it->size() == frames) {
                std::vector<float> found = std::move(*it);
                spare.erase(it);
                std::fill(found.begin(), found.end(), 0.0f);
                return found;
            }
        }
        return std::vector<float>(frames, 0.0f);
    }
    static void give(std::vector<float>&& buffer) {
        if (!buffer.empty())
            pool().push_back(std::move(buffer));
    }

private:
    static std::vector<std::vector<float>>& pool() {
        thread_local std::vector<std::vector<float>> spare;
        return spare;
    }
};

// A stereo sample buffer the instruments add into.
struct Bus {
    explicit Bus(std::size_t frames)
        : l(BufferPool::take(frames))
        , r(BufferPool::take(frames)) {}
    Bus(const Bus& other)
        : Bus(other.frames()) {
        std::copy(other.l.begin(), other.l.end(), l.begin());
        std::copy(other.r.begin(), other.r.end(), r.begin());
    }
    Bus(Bus&&) = default;
    Bus& operator=(const Bus&) = delete;
    Bus& operator=(Bus&&) = delete;
    ~Bus() {
        BufferPool::give(std::move(l));
        BufferPool::give(std::move(r));
    }

    std::size_t frames() const { return l.size(); }
    void add(std::size_t i, Frame f) {
        l[i] += static_cast<float>(f.l);
        r[i] += static_cast<float>(f.r);
    }
    void mix(const Bus& other, double gain) {
        for (std::size_t i = 0; i < frames(); ++i)
            add(i, {other.l[i] * gain, other.r[i] * gain});
    }
    std::vector<float> l;
    std::vector<float> r;
};

inline double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// Falls from 1 to exactly 0 over x in [0, 1] with an exponential shape, so a
// release sounds natural yet still ends in true silence.
inline double releaseCurve(double x) {
    if (x <= 0.0)
        return 1.0;
    if (x >= 1.0)
        return 0.0;
    constexpr double k = 4.0;
    const double bottom = std::exp(-k);
    return (std::exp(-k * x) - bottom) / (1.0 - bottom);
}

// Gain that rises over `in` seconds at the start and falls over `out` seconds at
// the end of a sound `length` long; percussive voices use it so that both of
// their edges are continuous.
inline double edgeFade(double t, double length, double in, double out) {
    return smoothstep(t / in) * smoothstep((length - t) / out);
}

// Attack, decay toward a sustain level, release: the shape of a note's
// loudness. Envelope below plays it back frame by frame.
struct Adsr {
    double attack = 0.005; // seconds to full level
    double decay = 0.3;    // time constant of the fall toward sustain
    double sustain = 1.0;  // level while the key is held
    double release = 0.1;  // seconds from key-up to silence

    // Level `t` seconds after key-down while the key is still held.
    double held(double t) const {
        if (t < attack)
            return smoothstep(t / attack);
        return sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
    }
    double length(double gate) const { return gate + release; }
};

// Adds a sound that starts `start` seconds into the bus and lasts `seconds`.
// `voice(t)` is called for every frame in order (t in seconds from the sound's
// own start) and returns a stereo frame; whatever falls outside the bus is
// computed but dropped, so oscillator state stays continuous.
template <class Voice> void addVoice(Bus& bus, double start, double seconds, Voice&& voice) {
    const auto first = static_cast<long long>(std::llround(start * kRate));
    const auto count = static_cast<long long>(std::llround(seconds * kRate));
    const auto frames = static_cast<long long>(bus.frames());
    for (long long i = 0; i < count; ++i) {
        const long long at = first + i;
        if (at >= frames)
            break;
        const Frame f = voice(static_cast<double>(i) / kRate);
        if (at >= 0)
            bus.add(static_cast<std::size_t>(at), f);
    }
}

// Correction that removes most of the aliasing of a naive sawtooth or square.
inline double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

class Saw {
public:
    explicit Saw(double phase = 0.0)
        : phase_(phase) {}
    double next(double hz) {
        const double dt = hz / kRate;
        const double v = 2.0 * phase_ - 1.0 - polyBlep(phase_, dt);
        phase_ += dt;
        if (phase_ >= 1.0)
            phase_ -= 1.0;
        return v;
    }

private:
    double phase_;
};

class Square {
public:
    explicit Square(double phase = 0.0)
        : phase_(phase) {}
    double next(double hz) {
        const double dt = hz / kRate;
        double v = phase_ < 0.5 ? 1.0 : -1.0;
        v += polyBlep(phase_, dt);
        const double half = phase_ < 0.5 ? phase_ + 0.5 : phase_ - 0.5;
        v -= polyBlep(half, dt);
        phase_ += dt;
        if (phase_ >= 1.0)
            phase_ -= 1.0;
        return v;
    }

private:
    double phase_;
};

class Sine {
public:
    explicit Sine(double phase = 0.0)
        : phase_(phase) {}
    double next(double hz) {
        const double v = std::sin(kTwoPi * phase_);
        phase_ += hz / kRate;
        phase_ -= std::floor(phase_);
        return v;
    }

private:
    double phase_;
};

class Triangle {
public:
    explicit Triangle(double phase = 0.0)
        : phase_(phase) {}
    double next(double hz) {
        const double v = 1.0 - 4.0 * std::abs(phase_ - 0.5);
        phase_ += hz / kRate;
        if (phase_ >= 1.0)
            phase_ -= 1.0;
        return v;
    }

private:
    double phase_;
};

// A fixed-frequency sine made by rotating a phasor: much cheaper than calling
// sin() every frame, which matters for the many partials and slow modulators.
class Partial {
public:
    explicit Partial(double hz, double phase = 0.0)
        : c_(std::cos(kTwoPi * hz / kRate))
        , s_(std::sin(kTwoPi * hz / kRate))
        , x_(std::cos(kTwoPi * phase))
        , y_(std::sin(kTwoPi * phase)) {}
    double sin() const { return y_; }
    double cos() const { return x_; }
    void advance() {
        const double x = x_ * c_ - y_ * s_;
        y_ = x_ * s_ + y_ * c_;
        x_ = x;
    }
    double next() {
        const double v = y_;
        advance();
        return v;
    }

private:
    double c_;
    double s_;
    double x_;
    double y_;
};

// exp(-t / timeConstant), advanced one frame at a time by a single multiply.
class Decay {
public:
    explicit Decay(double timeConstant, double start = 1.0)
        : value_(start)
        , factor_(std::exp(-1.0 / (timeConstant * kRate))) {}
    double next() {
        const double v = value_;
        value_ *= factor_;
        return v;
    }

private:
    double value_;
    double factor_;
};

// Plays an Adsr for a key held `gate` seconds, one frame per call. The decay
// and the release advance by a multiply rather than an exp() per frame; the
// release has the shape of releaseCurve, so it ends in true silence.
class Envelope {
public:
    Envelope(const Adsr& adsr, double gate)
        : adsr_(adsr)
        , attackFrames_(std::max(1.0, adsr.attack * kRate))
        , gateFrames_(static_cast<long long>(std::llround(gate * kRate)))
        , releaseFrames_(std::max(1.0, adsr.release * kRate))
        , fall_(adsr.decay)
        , releaseStart_(adsr.held(gate))
        , releaseTail_(std::exp(-4.0 / releaseFrames_)) {}

    double next() {
        const long long n = frame_++;
        if (n < gateFrames_) {
            const double x = static_cast<double>(n) / attackFrames_;
            if (x < 1.0)
                return smoothstep(x);
            return adsr_.sustain + (1.0 - adsr_.sustain) * fall_.next();
        }
        const double x = static_cast<double>(n - gateFrames_) / releaseFrames_;
        if (x >= 1.0)
            return 0.0;
        constexpr double bottom = 0.01831563888873418; // exp(-4), as in releaseCurve
        const double v = releaseStart_ * (releaseLevel_ - bottom) / (1.0 - bottom);
        releaseLevel_ *= releaseTail_;
        return std::max(0.0, v);
    }

private:
    Adsr adsr_;
    double attackFrames_;
    long long gateFrames_;
    double releaseFrames_;
    Decay fall_;
    double releaseStart_;
    double releaseTail_;
    double releaseLevel_ = 1.0;
    long long frame_ = 0;
};

// Trapezoidal state-variable filter: stays stable and quiet while its cutoff
// moves every sample, which keeps filter sweeps smooth.
class Svf {
public:
    struct Out {
        double low;
        double band;
        double high;
    };
    void set(double hz, double q) {
        hz = std::clamp(hz, 10.0, 0.45 * kRate);
        const double g = std::tan(kPi * hz / kRate);
        k_ = 1.0 / q;
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    Out process(double v0) {
        const double v3 = v0 - ic2_;
        const double v1 = a1_ * ic1_ + a2_ * v3;
        const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        return {v2, v1, v0 - k_ * v1 - v2};
    }
    double low(double v) { return process(v).low; }
    double band(double v) { return process(v).band; }
    double high(double v) { return process(v).high; }

private:
    double k_ = 1.0;
    double a1_ = 1.0;
    double a2_ = 0.0;
    double a3_ = 0.0;
    double ic1_ = 0.0;
    double ic2_ = 0.0;
};

class OnePole {
public:
    explicit OnePole(double hz = 1000.0) { setCutoff(hz); }
    void setCutoff(double hz) { a_ = std::exp(-kTwoPi * hz / kRate); }
    double low(double x) {
        z_ = x * (1.0 - a_) + z_ * a_;
        return z_;
    }
    double high(double x) { return x - low(x); }

private:
    double a_ = 0.0;
    double z_ = 0.0;
};

// Classic Schroeder-Moorer room (eight damped combs, four all-passes per side),
// with the right side's delays slightly longer for width. Returns only the
// reverberated sound; callers decide how much of it to mix in.
class Reverb {
public:
    Reverb(double roomSize, double damping, double width = 1.0)
        : feedback_(0.7 + 0.28 * std::clamp(roomSize, 0.0, 1.0))
        , damp_(0.4 * std::clamp(damping, 0.0, 1.0))
        , wet1_(0.5 + width / 2.0)
        , wet2_((1.0 - width) / 2.0) {
        constexpr std::array<int, 8> combs{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        constexpr std::array<int, 4> allpasses{556, 441, 341, 225};
        constexpr int spread = 23;
        for (std::size_t i = 0; i < combs.size(); ++i) {
            combL_[i].buffer.assign(static_cast<std::size_t>(combs[i]), 0.0f);
            combR_[i].buffer.assign(static_cast<std::size_t>(combs[i] + spread), 0.0f);
        }
        for (std::size_t i = 0; i < allpasses.size(); ++i) {
            passL_[i].buffer.assign(static_cast<std::size_t>(allpasses[i]), 0.0f);
            passR_[i].buffer.assign(static_cast<std::size_t>(allpasses[i] + spread), 0.0f);
        }
    }

    Frame process(double inL, double inR) {
        const double in = (inL + inR) * 0.015;
        double l = 0.0;
        double r = 0.0;
        for (std::size_t i = 0; i < combL_.size(); ++i) {
            l += combL_[i].process(in, feedback_, damp_);
            r += combR_[i].process(in, feedback_, damp_);
        }
        for (std::size_t i = 0; i < passL_.size(); ++i) {
            l = passL_[i].process(l);
            r = passR_[i].process(r);
        }
        return {l * wet1_ + r * wet2_, r * wet1_ + l * wet2_};
    }

private:
    struct Comb {
        std::vector<float> buffer;
        std::size_t pos = 0;
        double store = 0.0;
        double process(double in, double feedback, double damp) {
            const double out = buffer[pos];
            store = out * (1.0 - damp) + store * damp;
            buffer[pos] = static_cast<float>(in + store * feedback);
            if (++pos == buffer.size())
                pos = 0;
            return out;
        }
    };
    struct Allpass {
        std::vector<float> buffer;
        std::size_t pos = 0;
        double process(double in) {
            const double held = buffer[pos];
            buffer[pos] = static_cast<float>(in + held * 0.5);
            if (++pos == buffer.size())
                pos = 0;
            return held - in;
        }
    };
    std::array<Comb, 8> combL_;
    std::array<Comb, 8> combR_;
    std::array<Allpass, 4> passL_;
    std::array<Allpass, 4> passR_;
    double feedback_;
    double damp_;
    double wet1_;
    double wet2_;
};

// Echoes that bounce between the speakers; each repeat is a little darker than
// the one before, as on a tape echo. Returns only the echoes.
class PingPongDelay {
public:
    PingPongDelay(double seconds, double feedback, double toneHz)
        : left_(static_cast<std::size_t>(std::llround(seconds * kRate)), 0.0f)
        , right_(left_.size(), 0.0f)
        , feedback_(feedback)
        , toneL_(toneHz)
        , toneR_(toneHz) {}

    Frame process(double inL, double inR) {
        const double dl = left_[pos_];
        const double dr = right_[pos_];
        left_[pos_] = static_cast<float>(0.5 * (inL + inR) + feedback_ * toneR_.low(dr));
        right_[pos_] = static_cast<float>(feedback_ * toneL_.low(dl));
        if (++pos_ == left_.size())
            pos_ = 0;
        return {dl, dr};
    }

private:
    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t pos_ = 0;
    double feedback_;
    OnePole toneL_;
    OnePole toneR_;
};

// A delay line whose length can change every sample; sweeping it bends pitch a
// little, which is how the tape wobble and the chorus are made.
class ModDelay {
public:
    explicit ModDelay(double maxSeconds)
        : buffer_(static_cast<std::size_t>(maxSeconds * kRate) + 4, 0.0f) {}

    double process(double in, double delaySeconds) {
        buffer_[pos_] = static_cast<float>(in);
        const auto size = static_cast<double>(buffer_.size());
        double read = static_cast<double>(pos_) - std::clamp(delaySeconds * kRate, 1.0, size - 3.0);
        if (read < 0.0)
            read += size;
        const auto i0 = static_cast<std::size_t>(read);
        const double frac = read - static_cast<double>(i0);
        const std::size_t i1 = (i0 + 1) % buffer_.size();
        if (++pos_ == buffer_.size())
            pos_ = 0;
        return buffer_[i0] * (1.0 - frac) + buffer_[i1] * frac;
    }

private:
    std::vector<float> buffer_;
    std::size_t pos_ = 0;
};

// Smooth exponential move between two values as x goes from 0 to 1; used for
// filter cutoffs so that a sweep sounds even across octaves.
inline double expSweep(double from, double to, double x) {
    return from * std::pow(to / from, smoothstep(x));
}

} // namespace demosynth
