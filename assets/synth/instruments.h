// The voices the demo pieces are played on. Each call renders one note or hit
// into a bus at a given time; every voice has its own attack and release so it
// starts and stops without a click.
#pragma once

#include "dsp.h"

#include <cstdint>
#include <vector>

namespace demosynth {

struct KickTone {
    double startHz = 150.0;   // pitch of the initial thump
    double endHz = 48.0;      // pitch the body settles to
    double pitchTime = 0.035; // how quickly the pitch falls
    double decay = 0.13;      // body time constant
    double click = 0.25;      // level of the beater noise
    double drive = 1.6;       // gentle saturation for punch
    double clickHz = 3500.0;  // brightness of the beater noise
};
void kick(Bus& bus, double at, double velocity, const KickTone& tone, std::uint64_t seed);

struct SnareTone {
    double bodyHz = 190.0;
    double body = 0.55;
    double noiseHz = 1800.0; // where the wires' noise is centred
    double decay = 0.13;
    double brightness = 1.0; // scales the high part of the noise
};
void snare(Bus& bus, double at, double velocity, double pan, const SnareTone& tone,
           std::uint64_t seed);

void clap(Bus& bus, double at, double velocity, double pan, std::uint64_t seed);

// Closed hats use a short decay (about 0.03 s), open ones a long one.
void hat(Bus& bus, double at, double velocity, double pan, double decay, std::uint64_t seed);

// Two square waves a fifth apart through a band-pass: the drum-machine cowbell,
// tuned so it can carry a melody.
void cowbell(Bus& bus, double at, double midi, double velocity, double pan, double decay);

// A stack of slightly detuned sawtooths spread across the stereo field.
void supersaw(Bus& bus, double at, double midi, double gate, double velocity, const Adsr& env,
              double detuneCents, std::uint64_t seed);

struct PluckTone {
    double baseHz = 600.0;     // filter cutoff the note settles to
    double sweepHz = 4000.0;   // extra cutoff at the start of the note
    double filterDecay = 0.12; // how quickly the brightness goes
    double q = 1.1;
    double decay = 0.25; // amplitude time constant
    double release = 0.08;
};
void pluck(Bus& bus, double at, double midi, double gate, double velocity, double pan,
           const PluckTone& tone);

// Bell built from frequency modulation; `decay` is the time constant of the ring.
void bell(Bus& bus, double at, double midi, double velocity, double pan, double decay,
          double shimmer);

// Warm detuned pad voice; `brightness` (0..1) trades the sawtooth against a triangle.
void pad(Bus& bus, double at, double midi, double gate, double velocity, const Adsr& env,
         double brightness, std::uint64_t seed);

// Electric-piano voice (a sine modulating a sine, with the bark fading quickly).
void electricPiano(Bus& bus, double at, double midi, double gate, double velocity, double pan);

// Soft piano made from slightly stretched partials that die away at their own rate.
void piano(Bus& bus, double at, double midi, double gate, double velocity, double pan);

// Round bass: sine with a touch of second harmonic.
void roundBass(Bus& bus, double at, double midi, double gate, double velocity,
               double release = 0.08);

// Sawtooth bass with a sub-octave sine and a closing filter, for the electronic pieces.
void synthBass(Bus& bus, double at, double midi, double gate, double velocity, double brightness);

// One note of the 808 bass line; a gliding note bends from the previous pitch
// instead of starting again.
struct BassNote {
    double start;
    double length;
    double midi;
    bool glide = false;
    double velocity = 1.0;
};
void bass808(Bus& bus, const std::vector<BassNote>& notes, double decay, double drive);

} // namespace demosynth
