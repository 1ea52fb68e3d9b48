#include "pieces.h"

#include "instruments.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace demosynth {
namespace {

// Bars, beats and sixteenths to seconds. `swing` delays every second
// sixteenth by that share of a sixteenth, for the laid-back feel of the
// hip-hop derived pieces.
struct Tempo {
    double bpm;
    double swing = 0.0;

    double beat() const { return 60.0 / bpm; }
    double sixteenth() const { return beat() / 4.0; }
    double bar() const { return 4.0 * beat(); }
    double at(int bar, double beats) const { return bar * this->bar() + beats * beat(); }
    double step(int bar, int sixteenthIndex) const {
        double t = bar * this->bar() + sixteenthIndex * sixteenth();
        if (sixteenthIndex % 2 == 1)
            t += swing * sixteenth();
        return t;
    }
};

// Seeds for each hit and note are drawn from one generator per piece, so every
// hat and clap has its own noise yet the whole piece stays reproducible.
class Seeds {
public:
    explicit Seeds(std::uint64_t base)
        : rng_(base) {}
    std::uint64_t next() { return rng_.next(); }
    double jitter(double seconds) { return seconds * rng_.bipolar(); }
    double uniform() { return rng_.uniform(); }

private:
    Rng rng_;
};

double seconds(std::size_t frame) {
    return static_cast<double>(frame) / kRate;
}

// Adds the reverberated sound of `in` (only the reverb, none of the dry signal)
// into `out` at `gain`.
void addReverb(Bus& out, const Bus& in, double gain, double room, double damping) {
    Reverb reverb(room, damping);
    for (std::size_t i = 0; i < in.frames(); ++i) {
        const Frame wet = reverb.process(in.l[i], in.r[i]);
        out.add(i, {wet.l * gain, wet.r * gain});
    }
}

void scale(Bus& bus, double gain) {
    for (std::size_t i = 0; i < bus.frames(); ++i) {
        bus.l[i] = static_cast<float>(bus.l[i] * gain);
        bus.r[i] = static_cast<float>(bus.r[i] * gain);
    }
}

Bus echoesOf(const Bus& in, double delay, double feedback, double toneHz) {
    Bus out(in.frames());
    PingPongDelay echo(delay, feedback, toneHz);
    for (std::size_t i = 0; i < in.frames(); ++i)
        out.add(i, echo.process(in.l[i], in.r[i]));
    return out;
}

// Filter settings are recomputed every few frames rather than every frame:
// the cutoffs move slowly, and steps this small (a fraction of a millisecond
// apart) are far too fine to hear.
inline constexpr std::size_t kControlFrames = 8;

// Low-pass the whole bus with a cutoff that may move over time.
template <class Cutoff> void lowpass(Bus& bus, double q, Cutoff cutoffAt) {
    Svf left;
    Svf right;
    for (std::size_t i = 0; i < bus.frames(); ++i) {
        if (i % kControlFrames == 0) {
            const double hz = cutoffAt(seconds(i));
            left.set(hz, q);
            right.set(hz, q);
        }
        bus.l[i] = static_cast<float>(left.low(bus.l[i]));
        bus.r[i] = static_cast<float>(right.low(bus.r[i]));
    }
}

// Ducks the bus after each kick so the pads breathe with the beat. The dip
// eases in over a few milliseconds instead of dropping at once.
void sidechain(Bus& bus, const std::vector<double>& kicks, double depth, double recovery) {
    const auto dip = [&](double x) {
        return x < 0.0 ? 0.0 : smoothstep(x / 0.008) * std::exp(-x / recovery);
    };
    std::size_t next = 0;
    for (std::size_t i = 0; i < bus.frames(); ++i) {
        const double t = seconds(i);
        while (next < kicks.size() && kicks[next] <= t)
            ++next;
        double amount = 0.0;
        if (next >= 1)
            amount = dip(t - kicks[next - 1]);
        if (next >= 2)
            amount = std::max(amount, dip(t - kicks[next - 2]));
        const double g = 1.0 - depth * amount;
        bus.l[i] = static_cast<float>(bus.l[i] * g);
        bus.r[i] = static_cast<float>(bus.r[i] * g);
    }
}

// A gentle swell of filtered noise leading into a new section.
void riser(Bus& bus, double start, double length, double level, std::uint64_t seed) {
    Rng rng(seed);
    Svf left;
    Svf right;
    std::size_t frame = 0;
    addVoice(bus, start, length, [&](double t) {
        const double x = t / length;
        if (frame++ % kControlFrames == 0) {
            const double hz = expSweep(400.0, 7000.0, x);
            left.set(hz, 1.2);
            right.set(hz, 1.2);
        }
        const double g = level * x * x * smoothstep((length - t) / 0.06);
        return Frame{g * left.band(rng.bipolar()), g * right.band(rng.bipolar())};
    });
}

using Chord4 = std::array<int, 4>;
using Chord5 = std::array<int, 5>;

// ---------------------------------------------------------------------------
// 0 "Low Orbit": electronic, 120 BPM in A minor. Detuned saw chords through a
// low-pass that opens over the first eight bars, four-on-the-floor kick,
// off-beat bass and hats, and a plucked arpeggio with echoes in the second half.
Piece lowOrbit() {
    const Tempo tempo{120.0};
    Seeds seeds(0x4C6F774F72626974ull);
    Bus chords(kFrames), arp(kFrames), bass(kFrames), drums(kFrames), fx(kFrames);

    const Chord4 am{57, 60, 64, 69}, f{57, 60, 65, 69}, c{55, 60, 64, 67}, g{55, 59, 62, 67};
    const std::array<Chord4, 12> progression{am, f, c, g, am, f, c, g, am, f, g, am};
    const std::array<int, 12> roots{33, 29, 36, 31, 33, 29, 36, 31, 33, 29, 31, 33};
    constexpr int lastBar = 11;

    for (int bar = 0; bar <= lastBar; ++bar) {
        const bool last = bar == lastBar;
        const Adsr env{0.06, 0.8, 0.8, last ? 1.3 : 0.35};
        const double gate = last ? 0.45 : tempo.bar();
        for (int note : progression[bar])
            supersaw(chords, tempo.at(bar, 0), note, gate, 0.8, env, 16.0, seeds.next());
        // The root an octave down gives the saw chords weight before the bass enters.
        supersaw(chords, tempo.at(bar, 0), roots[bar] + 12, gate, 0.3, env, 10.0, seeds.next());
    }

    std::vector<double> kicks;
    const KickTone kickTone{};
    for (int bar = 2; bar <= lastBar; ++bar)
        for (int beat = 0; beat < 4 && !(bar == lastBar && beat > 0); ++beat)
            kicks.push_back(tempo.at(bar, beat));
    for (double t : kicks)
        kick(drums, t, 1.0, kickTone, seeds.next());

    for (int bar = 0; bar < lastBar; ++bar) {
        for (int step = 0; step < 16; ++step) {
            const bool offbeat = step % 4 == 2;
            if (offbeat) {
                const double v = bar < 2 ? 0.3 + 0.1 * bar : 0.6;
                hat(drums, tempo.step(bar, step), v, 0.25, 0.07, seeds.next());
            } else if (bar >= 4 && step % 4 != 0) {
                hat(drums, tempo.step(bar, step), step % 2 ? 0.26 : 0.18, -0.2, 0.025,
                    seeds.next());
            }
        }
        if (bar >= 4) {
            clap(drums, tempo.at(bar, 1), 0.55, 0.0, seeds.next());
            clap(drums, tempo.at(bar, 3), 0.55, 0.0, seeds.next());
        }
    }
    // A long open cymbal marks the start of the last section.
    hat(drums, tempo.at(8, 0), 0.35, 0.1, 0.6, seeds.next());
    riser(fx, tempo.at(6, 0), tempo.bar() * 2.0, 0.18, seeds.next());

    for (int bar = 2; bar < lastBar; ++bar) {
        const double brightness = bar < 8 ? 0.2 + 0.05 * (bar - 2) : 0.55;
        for (int step = 2; step < 16; step += 4)
            synthBass(bass, tempo.step(bar, step), roots[bar], 0.2, 0.9, brightness);
    }
    synthBass(bass, tempo.at(lastBar, 0), roots[lastBar], 0.9, 0.9, 0.3);

    for (int bar = 4; bar < lastBar; ++bar) {
        const double level = bar < 8 ? 0.35 + 0.05 * (bar - 4) : 0.6;
        PluckTone tone;
        tone.baseHz = 400.0 + 80.0 * (bar - 4);
        tone.sweepHz = 2500.0 + 300.0 * (bar - 4);
        const Chord4& chord = progression[bar];
        static constexpr std::array<int, 16> order{0, 1, 2, 3, 1, 2, 3, 2, 0, 1, 2, 3, 2, 3, 1, 2};
        for (int step = 0; step < 16; ++step) {
            const double accent = step % 4 == 0 ? 1.0 : 0.75;
            const double pan = step % 2 ? 0.3 : -0.3;
            pluck(arp, tempo.step(bar, step), chord[order[step]] + 12, 0.09, level * accent, pan,
                  tone);
        }
    }

    // Filter opens from dark to bright over the first eight bars, lifts a little
    // more for the last section and closes again on the final chord.
    lowpass(chords, 1.3, [&](double t) {
        const double build = tempo.at(8, 0);
        const double close = tempo.at(lastBar, 0);
        double hz = 0;
        if (t < build)
            hz = expSweep(280.0, 3000.0, t / build);
        else if (t < close)
            hz = expSweep(3000.0, 5500.0, (t - build) / (close - build));
        else
            hz = expSweep(5500.0, 700.0, (t - close) / 1.6);
        return hz * (1.0 + 0.12 * std::sin(kTwoPi * t / 4.0));
    });
    sidechain(chords, kicks, 0.55, 0.14);
    sidechain(bass, kicks, 0.3, 0.08);

    Bus mix(kFrames);
    mix.mix(chords, 0.4);
    mix.mix(arp, 2.0);
    mix.mix(echoesOf(arp, tempo.sixteenth() * 3.0, 0.4, 2500.0), 0.8);
    Bus send(kFrames);
    send.mix(chords, 0.35);
    send.mix(arp, 0.7);
    addReverb(mix, send, 1.0, 0.7, 0.5);
    mix.mix(bass, 0.9);
    mix.mix(drums, 0.75);
    mix.mix(fx, 1.0);
    return {std::move(mix), 1.5};
}

// ---------------------------------------------------------------------------
// 1 "Afterglow": ambient in D major, no beat. Slow-swelling pads on rich
// major-seventh and ninth chords, a soft drone, and a sparse bell melody
// whose echoes bounce between the speakers into a long reverb.
Piece afterglow() {
    Seeds seeds(0x4166746572676C6Full);
    Bus pads(kFrames), drone(kFrames), bells(kFrames);

    const std::array<Chord5, 6> progression{{
        {50, 57, 61, 64, 66}, // Dmaj9
        {47, 54, 57, 62, 64}, // Bm11
        {43, 57, 59, 62, 66}, // Gmaj9
        {45, 52, 59, 61, 64}, // Aadd9
        {43, 55, 59, 62, 66}, // Gmaj7
        {50, 57, 59, 64, 66}, // D6/9
    }};
    const std::array<int, 6> roots{38, 35, 31, 33, 31, 38};
    constexpr double chordLength = 3.6;

    for (std::size_t i = 0; i < progression.size(); ++i) {
        const bool last = i + 1 == progression.size();
        const double start = static_cast<double>(i) * chordLength;
        const Adsr env{i == 0 ? 2.5 : 1.8, 2.0, 0.85, last ? 3.2 : 2.6};
        const double gate = last ? 2.5 : chordLength + 0.3;
        for (int note : progression[i])
            pad(pads, start, note, gate, 0.55, env, 0.45, seeds.next());
        pad(drone, start, roots[i], gate, 0.7, env, 0.0, seeds.next());
    }

    struct Note {
        double time;
        int midi;
        double velocity;
    };
    const std::array<Note, 19> melody{{
        {0.9, 78, 0.55},  {1.8, 81, 0.6},  {2.7, 76, 0.5},  {4.2, 86, 0.6},   {5.1, 83, 0.55},
        {6.0, 78, 0.5},   {7.8, 81, 0.6},  {8.7, 83, 0.55}, {9.6, 78, 0.5},   {11.4, 76, 0.55},
        {12.3, 85, 0.6},  {13.2, 83, 0.5}, {15.0, 86, 0.6}, {15.9, 83, 0.55}, {16.8, 81, 0.5},
        {18.6, 78, 0.55}, {19.5, 81, 0.6}, {20.4, 86, 0.6}, {21.0, 90, 0.35},
    }};
    for (const Note& n : melody) {
        const double pan = 0.5 * (seeds.uniform() * 2.0 - 1.0);
        bell(bells, n.time + seeds.jitter(0.02), n.midi, n.velocity, pan, 1.1, 0.7);
    }

    // The pad filter breathes slowly, opening as the piece wakes up.
    lowpass(pads, 0.8, [](double t) {
        const double wake = expSweep(600.0, 2000.0, t / 8.0);
        return wake * std::exp2(0.6 * std::sin(kTwoPi * t / 11.0 - 1.2));
    });

    // Light chorus for width: each side read through its own slowly moving delay.
    {
        ModDelay left(0.03);
        ModDelay right(0.03);
        Partial sweepL(0.31);
        Partial sweepR(0.27, 0.27);
        for (std::size_t i = 0; i < kFrames; ++i) {
            const double l = pads.l[i];
            const double r = pads.r[i];
            const double dl = left.process(l, 0.012 + 0.003 * sweepL.next());
            const double dr = right.process(r, 0.013 + 0.003 * sweepR.next());
            pads.l[i] = static_cast<float>(0.7 * l + 0.5 * dl);
            pads.r[i] = static_cast<float>(0.7 * r + 0.5 * dr);
        }
    }
    lowpass(drone, 0.7, [](double) { return 400.0; });

    Bus mix(kFrames);
    mix.mix(pads, 0.7);
    mix.mix(drone, 0.4);
    mix.mix(bells, 0.6);
    Bus send = echoesOf(bells, 0.6, 0.45, 2600.0);
    mix.mix(send, 0.35);
    // The echoes are already in the send bus; add the dry sounds beside them.
    scale(send, 0.42);
    send.mix(bells, 0.7);
    send.mix(pads, 0.6);
    addReverb(mix, send, 1.0, 0.9, 0.45);
    return {std::move(mix), 1.0};
}

// ---------------------------------------------------------------------------
// 2 "Night Circuit": phonk, 130 BPM in F minor. A cowbell riff in a 3-3-2
// rhythm over Fm-Db-Bbm-C, a distorted 808 that slides up an octave and back,
// hard kick, snare and clap on two and four, and swung hats with rolls.
Piece nightCircuit() {
    const Tempo tempo{130.0, 0.18};
    Seeds seeds(0x4E69676874437274ull);
    Bus bells(kFrames), low(kFrames), drums(kFrames), pads(kFrames);

    constexpr int bars = 12; // twelve bars of groove, then one final hit rings out
    const std::array<std::array<int, 7>, 4> riff{{
        {77, 80, 84, 80, 77, 79, 80}, // over Fm
        {77, 80, 85, 84, 80, 77, 80}, // over Db
        {77, 82, 85, 82, 80, 77, 73}, // over Bbm
        {76, 79, 84, 79, 76, 77, 79}, // over C, its E leading back to F
    }};
    constexpr std::array<int, 7> riffSteps{0, 3, 6, 8, 10, 12, 14};
    constexpr std::array<double, 7> riffAccents{1.0, 0.8, 0.9, 0.75, 0.85, 0.7, 0.8};
    const std::array<int, 4> roots{29, 37, 34, 36};
    const std::array<Chord4, 4> chords{
        {{53, 56, 60, 65}, {53, 56, 61, 65}, {53, 58, 61, 65}, {52, 55, 60, 64}}};

    for (int bar = 0; bar < bars; ++bar) {
        const int chord = bar % 4;
        for (std::size_t i = 0; i < riffSteps.size(); ++i) {
            const double pan = i % 2 ? 0.2 : -0.15;
            cowbell(bells, tempo.step(bar, riffSteps[i]), riff[chord][i], riffAccents[i], pan, 0.2);
        }
        const Adsr env{0.4, 1.0, 0.8, 0.5};
        for (int note : chords[chord])
            pad(pads, tempo.at(bar, 0), note, tempo.bar(), 0.5, env, 0.6, seeds.next());
    }
    cowbell(bells, tempo.at(bars, 0), 77, 1.0, 0.0, 0.35);
    cowbell(bells, tempo.at(bars, 0), 84, 0.6, 0.1, 0.35);

    // The 808 hits with the kick, then slides up an octave and back down.
    std::vector<BassNote> line;
    const KickTone kickTone{180.0, 52.0, 0.025, 0.14, 0.35, 2.0, 4000.0};
    const SnareTone snareTone{200.0, 0.5, 2200.0, 0.12, 1.2};
    for (int bar = 2; bar < bars; ++bar) {
        const double root = roots[bar % 4];
        const bool drop = bar == 9; // second half of this bar leaves only the riff
        line.push_back({tempo.step(bar, 0), tempo.sixteenth() * 6.0, root, false, 1.0});
        if (!drop) {
            line.push_back({tempo.step(bar, 7), tempo.sixteenth() * 2.5, root, false, 0.85});
            line.push_back({tempo.step(bar, 10), tempo.sixteenth() * 3.0, root + 12, true, 0.9});
            line.push_back({tempo.step(bar, 13), tempo.sixteenth() * 2.6, root, true, 0.9});
        }
        kick(drums, tempo.step(bar, 0), 1.0, kickTone, seeds.next());
        if (!drop)
            kick(drums, tempo.step(bar, 10), 0.85, kickTone, seeds.next());
        for (int beat : {1, 3}) {
            if (drop && beat == 3)
                continue;
            snare(drums, tempo.at(bar, beat), 0.55, 0.05, snareTone, seeds.next());
            clap(drums, tempo.at(bar, beat) + 0.004, 0.35, -0.05, seeds.next());
        }
    }
    line.push_back({tempo.at(bars, 0), 1.2, 29.0, false, 1.0});
    kick(drums, tempo.at(bars, 0), 1.0, kickTone, seeds.next());
    bass808(low, line, 0.55, 2.2);

    for (int bar = 0; bar < bars; ++bar) {
        const double level = bar < 2 ? 0.25 : 0.4;
        for (int step = 0; step < 16; ++step) {
            const bool roll = bar % 2 == 1 && bar >= 2 && step >= 14;
            if (roll) {
                // A quick triplet roll into the next bar.
                for (int k = 0; k < 3; ++k)
                    hat(drums, tempo.step(bar, step) + k * tempo.sixteenth() / 3.0,
                        level * (0.55 + 0.15 * k), 0.3, 0.022, seeds.next());
                continue;
            }
            const double accent = step % 4 == 0 ? 1.0 : (step % 2 == 0 ? 0.75 : 0.5);
            hat(drums, tempo.step(bar, step), level * accent, 0.3, 0.03, seeds.next());
        }
    }

    // The riff starts muffled and opens as the beat comes in.
    lowpass(bells, 0.9, [&](double t) { return expSweep(900.0, 9000.0, t / tempo.at(2, 0)); });
    lowpass(low, 0.7, [](double) { return 1400.0; });
    lowpass(pads, 0.7, [](double) { return 900.0; });

    Bus mix(kFrames);
    mix.mix(bells, 1.2);
    mix.mix(pads, 0.35);
    mix.mix(low, 0.7);
    mix.mix(drums, 0.9);
    Bus send(kFrames);
    send.mix(bells, 0.9);
    send.mix(pads, 0.15);
    send.mix(drums, 0.1);
    addReverb(mix, send, 1.0, 0.6, 0.55);
    return {std::move(mix), 2.0};
}

// ---------------------------------------------------------------------------
// 3 "Soft Signal": lo-fi hip-hop, 80 BPM in C major. Electric-piano ninth
// chords (Fmaj9 Em7 Dm9 G13, resolving to Cmaj9) on a gently wobbling tape,
// swung boom-bap drums with soft edges, a round bass, a little melody in the
// second half and vinyl noise throughout.
Piece softSignal() {
    const Tempo tempo{80.0, 0.28};
    Seeds seeds(0x536F66745369676Eull);
    Bus keys(kFrames), low(kFrames), drums(kFrames), vinyl(kFrames);

    const Chord4 fmaj9{57, 60, 64, 67}, em7{52, 55, 59, 62}, dm9{53, 57, 60, 64},
        g13{53, 59, 64, 69}, cmaj9{52, 55, 59, 62};
    const std::array<Chord4, 8> progression{fmaj9, em7, dm9, g13, fmaj9, em7, dm9, cmaj9};
    const std::array<int, 8> roots{41, 40, 38, 43, 41, 40, 38, 36};
    constexpr int lastBar = 7;

    const auto strum = [&](const Chord4& chord, double at, double gate, double velocity) {
        for (std::size_t i = 0; i < chord.size(); ++i) {
            const double t = at + 0.012 * static_cast<double>(i) + seeds.jitter(0.004);
            const double pan = -0.25 + 0.5 * static_cast<double>(i) / 3.0;
            electricPiano(keys, t, chord[i], gate, velocity * (0.9 + 0.1 * seeds.uniform()), pan);
        }
    };
    for (int bar = 0; bar < lastBar; ++bar) {
        if (bar == 6) {
            // Dm9 for two beats, then G13 pulls toward the final C.
            strum(dm9, tempo.at(bar, 0), tempo.beat() * 1.8, 0.7);
            strum(g13, tempo.at(bar, 2), tempo.beat() * 1.8, 0.6);
        } else {
            strum(progression[bar], tempo.at(bar, 0), tempo.beat() * 1.4, 0.7);
            strum(progression[bar], tempo.step(bar, 10), tempo.beat() * 1.3, 0.45);
        }
    }
    strum(cmaj9, tempo.at(lastBar, 0), 1.6, 0.65);

    for (int bar = 0; bar < lastBar; ++bar) {
        if (bar == 6) {
            roundBass(low, tempo.at(bar, 0), 38, tempo.beat() * 1.7, 0.8);
            roundBass(low, tempo.at(bar, 2), 43, tempo.beat() * 1.7, 0.8);
            continue;
        }
        roundBass(low, tempo.at(bar, 0), roots[bar], tempo.beat() * 1.5, 0.8);
        roundBass(low, tempo.step(bar, 10), roots[bar], tempo.beat() * 1.1, 0.7);
    }
    roundBass(low, tempo.at(lastBar, 0), 36, 1.4, 0.8, 0.5);

    struct Note {
        int bar;
        double beat;
        int midi;
        double length; // in beats
    };
    const std::array<Note, 13> melody{{
        {4, 1.0, 76, 0.5},
        {4, 1.5, 79, 1.0},
        {4, 2.5, 81, 1.0},
        {4, 3.5, 79, 1.0},
        {5, 0.5, 76, 1.0},
        {5, 1.5, 74, 1.0},
        {5, 2.5, 71, 1.5},
        {6, 0.5, 72, 0.5},
        {6, 1.0, 74, 0.5},
        {6, 1.5, 76, 1.0},
        {6, 2.5, 77, 0.5},
        {6, 3.0, 74, 1.0},
        {7, 0.0, 76, 2.0},
    }};
    for (const Note& n : melody) {
        const double t = tempo.at(n.bar, n.beat) + tempo.swing * tempo.sixteenth() * 0.5;
        electricPiano(keys, t + seeds.jitter(0.005), n.midi, n.length * tempo.beat(), 0.55, 0.15);
    }

    const KickTone kickTone{110.0, 50.0, 0.03, 0.2, 0.08, 1.2, 1500.0};
    const SnareTone snareTone{180.0, 0.45, 1500.0, 0.16, 0.3};
    for (int bar = 1; bar < lastBar; ++bar) {
        kick(drums, tempo.step(bar, 0), 0.95, kickTone, seeds.next());
        kick(drums, tempo.step(bar, 7), 0.55, kickTone, seeds.next());
        kick(drums, tempo.step(bar, 10), 0.8, kickTone, seeds.next());
        snare(drums, tempo.step(bar, 4) + 0.01, 0.7, 0.05, snareTone, seeds.next());
        snare(drums, tempo.step(bar, 12) + 0.01, 0.7, 0.05, snareTone, seeds.next());
        if (bar % 2 == 0)
            snare(drums, tempo.step(bar, 15), 0.18, 0.05, snareTone, seeds.next());
        for (int step = 0; step < 16; step += 2) {
            const double v = step % 4 == 0 ? 0.32 : 0.22;
            hat(drums, tempo.step(bar, step) + seeds.jitter(0.003), v, -0.25, 0.035, seeds.next());
        }
        // Ghost notes on the late sixteenths are where the swing is felt.
        for (int step : {3, 7, 11, 15})
            hat(drums, tempo.step(bar, step), step == 11 ? 0.13 : 0.08, -0.25, 0.025, seeds.next());
    }
    kick(drums, tempo.step(lastBar, 0), 0.9, kickTone, seeds.next());

    // Tape: a slow pitch wobble, a little tremolo, and a darker top end.
    {
        ModDelay left(0.02);
        ModDelay right(0.02);
        Partial wow(0.55);
        Partial drift(0.13, 0.13);
        Partial tremolo(3.2);
        for (std::size_t i = 0; i < kFrames; ++i) {
            const double delay = 0.006 + 0.0012 * wow.next() + 0.0006 * drift.next();
            const double trem = 0.1 * tremolo.next();
            keys.l[i] = static_cast<float>(left.process(keys.l[i], delay) * (1.0 + trem));
            keys.r[i] = static_cast<float>(right.process(keys.r[i], delay) * (1.0 - trem));
        }
    }
    lowpass(keys, 0.7, [](double) { return 5500.0; });
    lowpass(drums, 0.7, [](double) { return 8000.0; });

    // Vinyl: quiet band-limited hiss with the odd soft crackle.
    {
        Rng rng(seeds.next());
        Svf hissL;
        Svf hissR;
        hissL.set(3000.0, 0.5);
        hissR.set(3000.0, 0.5);
        for (std::size_t i = 0; i < kFrames; ++i)
            vinyl.add(i, {0.02 * hissL.band(rng.bipolar()), 0.02 * hissR.band(rng.bipolar())});
        double t = 0.05;
        while (t < kSeconds) {
            const double level = 0.03 + 0.06 * rng.uniform();
            const double pan = rng.bipolar() * 0.6;
            Svf crackle;
            crackle.set(2500.0 + 3000.0 * rng.uniform(), 1.5);
            Rng grain(rng.next());
            addVoice(vinyl, t, 0.004, [&](double x) {
                const double env = smoothstep(x / 0.0002) * std::exp(-x / 0.0006) *
                                   smoothstep((0.004 - x) / 0.001);
                return panned(level * env * crackle.band(grain.bipolar()) * 0.8, pan);
            });
            t += 0.05 + 0.3 * rng.uniform();
        }
    }

    Bus mix(kFrames);
    mix.mix(keys, 1.0);
    mix.mix(low, 0.5);
    mix.mix(drums, 0.75);
    Bus send(kFrames);
    send.mix(keys, 0.3);
    send.mix(drums, 0.08);
    addReverb(mix, send, 1.0, 0.55, 0.65);
    mix.mix(vinyl, 2.0);
    return {std::move(mix), 1.4};
}

// ---------------------------------------------------------------------------
// 4 "Glass Garden": bright electronic, 130 BPM in E major, I-V-vi-IV. Glassy
// bell arpeggios with dotted echoes over a soft pad, kick and claps from bar
// five, off-beat bass, and a bell melody over the last four bars.
Piece glassGarden() {
    const Tempo tempo{130.0};
    Seeds seeds(0x476C617373476172ull);
    Bus pads(kFrames), arp(kFrames), lead(kFrames), bass(kFrames), drums(kFrames), fx(kFrames);

    const Chord4 e{56, 59, 64, 68}, b{54, 59, 63, 66}, cs{56, 61, 64, 68}, a{57, 61, 64, 69};
    const std::array<Chord4, 4> cycle{e, b, cs, a};
    const std::array<int, 4> roots{40, 35, 37, 33};
    constexpr int lastBar = 12;

    for (int bar = 0; bar <= lastBar; ++bar) {
        const bool last = bar == lastBar;
        const Chord4& chord = last ? e : cycle[bar % 4];
        const Adsr env{0.25, 1.0, 0.8, last ? 1.2 : 0.5};
        const double gate = last ? 0.5 : tempo.bar();
        for (int note : chord)
            pad(pads, tempo.at(bar, 0), note, gate, 0.5, env, 0.7, seeds.next());
    }

    static constexpr std::array<int, 16> order{0, 2, 1, 3, 2, 1, 3, 2, 0, 2, 1, 3, 2, 3, 1, 2};
    for (int bar = 0; bar < lastBar; ++bar) {
        const Chord4& chord = cycle[bar % 4];
        const double level = bar < 4 ? 0.3 + 0.06 * bar : 0.5;
        for (int step = 0; step < 16; ++step) {
            const double accent = step % 4 == 0 ? 1.0 : 0.7;
            const double pan = step % 2 ? 0.35 : -0.35;
            bell(arp, tempo.step(bar, step), chord[order[step]] + 12, level * accent, pan, 0.3,
                 1.4);
            // A quiet octave above adds the glassy sparkle.
            bell(arp, tempo.step(bar, step), chord[order[step]] + 24, 0.3 * level * accent, -pan,
                 0.18, 1.0);
        }
    }

    struct Note {
        int bar;
        double beat;
        int midi;
    };
    const std::array<Note, 17> melody{{
        {8, 0.0, 83},
        {8, 1.5, 80},
        {8, 2.0, 83},
        {8, 3.0, 85},
        {9, 0.0, 78},
        {9, 1.5, 75},
        {9, 2.0, 78},
        {9, 3.0, 80},
        {10, 0.0, 80},
        {10, 1.5, 76},
        {10, 2.0, 80},
        {10, 3.0, 81},
        {11, 0.0, 76},
        {11, 1.0, 78},
        {11, 2.0, 80},
        {11, 3.0, 83},
        {12, 0.0, 88},
    }};
    for (const Note& n : melody)
        bell(lead, tempo.at(n.bar, n.beat), n.midi, n.bar == lastBar ? 0.55 : 0.65, 0.05, 0.9, 0.6);
    for (int note : e)
        bell(lead, tempo.at(lastBar, 0), note + 12, 0.3, 0.0, 1.0, 0.4);

    std::vector<double> kicks;
    const KickTone kickTone{160.0, 50.0, 0.03, 0.12, 0.2, 1.5, 3500.0};
    for (int bar = 4; bar <= lastBar; ++bar)
        for (int beat = 0; beat < 4 && !(bar == lastBar && beat > 0); ++beat)
            kicks.push_back(tempo.at(bar, beat));
    for (double t : kicks)
        kick(drums, t, 1.0, kickTone, seeds.next());
    for (int bar = 2; bar < lastBar; ++bar) {
        for (int step = 2; step < 16; step += 4)
            hat(drums, tempo.step(bar, step), bar < 4 ? 0.25 : 0.38, 0.2, 0.1, seeds.next());
        if (bar >= 4) {
            clap(drums, tempo.at(bar, 1), 0.5, -0.05, seeds.next());
            clap(drums, tempo.at(bar, 3), 0.5, -0.05, seeds.next());
        }
        if (bar >= 8)
            for (int step = 1; step < 16; step += 2)
                hat(drums, tempo.step(bar, step), 0.14, -0.3, 0.02, seeds.next());
    }
    hat(drums, tempo.at(8, 0), 0.3, -0.1, 0.55, seeds.next());
    riser(fx, tempo.at(2, 0), tempo.bar() * 2.0, 0.15, seeds.next());

    for (int bar = 4; bar < lastBar; ++bar) {
        const int root = roots[bar % 4];
        for (int step = 2; step < 16; step += 4)
            synthBass(bass, tempo.step(bar, step), root, 0.16, 0.85, 0.35);
    }
    synthBass(bass, tempo.at(lastBar, 0), 40, 0.8, 0.85, 0.25);

    lowpass(pads, 0.9, [&](double t) {
        return expSweep(500.0, 6000.0, t / tempo.at(4, 0)) *
               (1.0 + 0.1 * std::sin(kTwoPi * t / tempo.bar()));
    });
    sidechain(pads, kicks, 0.5, 0.13);
    sidechain(bass, kicks, 0.3, 0.08);

    Bus mix(kFrames);
    mix.mix(pads, 0.45);
    mix.mix(arp, 0.9);
    mix.mix(echoesOf(arp, tempo.sixteenth() * 3.0, 0.35, 3000.0), 0.4);
    mix.mix(lead, 0.8);
    Bus send(kFrames);
    send.mix(pads, 0.3);
    send.mix(arp, 0.3);
    send.mix(lead, 0.3);
    addReverb(mix, send, 1.0, 0.75, 0.45);
    mix.mix(bass, 0.9);
    mix.mix(drums, 0.65);
    mix.mix(fx, 1.0);
    return {std::move(mix), 1.5};
}

// ---------------------------------------------------------------------------
// 5 "Last Light": ambient in A minor, dusk rather than dawn. A low drone under
// dark pads (Am9 Fmaj9 Dm9 Am(add9)), a slow descending piano line in a deep
// reverb, and wind that swells and fades.
Piece lastLight() {
    Seeds seeds(0x4C6173744C696768ull);
    Bus pads(kFrames), drone(kFrames), keys(kFrames), wind(kFrames);

    const std::array<Chord5, 4> progression{{
        {57, 60, 64, 67, 71}, // Am9
        {53, 57, 60, 64, 67}, // Fmaj9
        {50, 53, 57, 60, 64}, // Dm9
        {57, 60, 64, 69, 71}, // Am(add9), the root doubled an octave up
    }};
    constexpr double chordLength = 6.0;
    for (std::size_t i = 0; i < progression.size(); ++i) {
        const bool last = i + 1 == progression.size();
        const Adsr env{i == 0 ? 3.0 : 2.5, 3.0, 0.85, last ? 3.4 : 3.0};
        const double gate = last ? 2.3 : chordLength + 0.2;
        for (int note : progression[i])
            pad(pads, static_cast<double>(i) * chordLength, note, gate, 0.5, env, 0.3,
                seeds.next());
    }
    const Adsr droneEnv{4.0, 4.0, 1.0, 4.0};
    pad(drone, 0.0, 33, 19.6, 0.9, droneEnv, 0.1, seeds.next());
    pad(drone, 0.0, 40, 19.6, 0.45, droneEnv, 0.1, seeds.next());

    struct Note {
        double time;
        int midi;
        double gate;
        double velocity;
    };
    const std::array<Note, 19> line{{
        {0.3, 45, 3.0, 0.35},  {1.2, 76, 1.4, 0.5},   {2.6, 71, 1.2, 0.45},  {3.6, 72, 1.2, 0.45},
        {4.8, 69, 1.6, 0.5},   {6.2, 41, 3.0, 0.35},  {7.2, 76, 1.4, 0.5},   {8.6, 72, 1.2, 0.45},
        {9.6, 69, 1.2, 0.45},  {10.8, 67, 1.6, 0.5},  {12.2, 38, 3.0, 0.35}, {13.2, 77, 1.4, 0.5},
        {14.6, 76, 1.2, 0.45}, {15.6, 74, 1.2, 0.45}, {16.8, 69, 1.6, 0.5},  {18.2, 45, 3.0, 0.35},
        {19.0, 72, 1.4, 0.5},  {20.2, 71, 1.2, 0.45}, {21.2, 69, 2.0, 0.45},
    }};
    for (const Note& n : line) {
        const double pan = n.midi < 60 ? -0.2 : 0.15;
        piano(keys, n.time + seeds.jitter(0.015), n.midi, n.gate, n.velocity, pan);
    }

    {
        Rng rng(seeds.next());
        Svf left;
        Svf right;
        OnePole softL(1800.0);
        OnePole softR(1800.0);
        Partial sweep(1.0 / 9.0);
        Partial swell(1.0 / kSeconds, 0.75);
        Partial gusts(1.0 / 5.3);
        for (std::size_t i = 0; i < kFrames; ++i) {
            if (i % kControlFrames == 0) {
                const double hz = 520.0 * std::exp2(1.1 * sweep.sin());
                left.set(hz, 1.6);
                right.set(hz * 1.15, 1.6);
            }
            sweep.advance();
            // Rises from silence to its strongest mid-piece and back.
            const double g = 0.1 * (0.5 + 0.5 * swell.next()) * (0.75 + 0.25 * gusts.next());
            // Softened further so the gusts whoosh rather than hiss.
            wind.add(i, {g * softL.low(left.band(rng.bipolar())),
                         g * softR.low(right.band(rng.bipolar()))});
        }
    }

    lowpass(pads, 0.7, [](double t) {
        return expSweep(600.0, 2000.0, t / 10.0) * std::exp2(0.4 * std::sin(kTwoPi * t / 13.0));
    });
    lowpass(drone, 0.7, [](double) { return 300.0; });

    Bus mix(kFrames);
    mix.mix(pads, 0.5);
    mix.mix(drone, 0.3);
    mix.mix(keys, 1.4);
    Bus send = echoesOf(keys, 0.5, 0.3, 2000.0);
    mix.mix(send, 0.2);
    // The echoes are already in the send bus; add the dry sounds beside them.
    scale(send, 0.375);
    send.mix(keys, 0.75);
    send.mix(pads, 0.55);
    addReverb(mix, send, 1.0, 0.92, 0.7);
    mix.mix(wind, 2.0);
    return {std::move(mix), 1.0};
}

} // namespace

Piece renderPiece(int index) {
    switch (index) {
    case 0:
        return lowOrbit();
    case 1:
        return afterglow();
    case 2:
        return nightCircuit();
    case 3:
        return softSignal();
    case 4:
        return glassGarden();
    case 5:
        return lastLight();
    default:
        throw std::out_of_range("no such demo piece");
    }
}

} // namespace demosynth
