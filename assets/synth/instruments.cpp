/*
 * Synthesises the drums, keys, pads and basses of the music, adding every sound into a stereo Bus
 * so that overlapping notes sum. Nearly every voice works out its fixed settings first, then hands
 * addVoice a lambda that is called once per frame in order. Oscillators, filters and decays are
 * locals captured by reference and step forward on each call, so no state passes from one note to
 * the next. Randomness comes only from the caller's seed, so equal arguments give equal samples.
 * The 808 bass differs: it walks a list of notes in a single loop, because its glides need pitch,
 * phase and level to carry over between notes.
 */
#include "instruments.h"

#include <array>
#include <cmath>

namespace demosynth {

// A sine falling from startHz toward endHz plus a short filtered noise click, both driven through
// tanh. Decay, pitchTime and drive must be above zero, since each ends up in a divisor.
void kick(Bus& bus, double at, double velocity, const KickTone& tone, std::uint64_t seed) {
    Rng rng(seed);
    OnePole beater(tone.clickHz);
    // After five time constants the body is down to exp(-5), about 0.7 percent, and the edge fade
    // takes the last quarter to silence.
    const double length = tone.decay * 5.0;
    // Undoes the level change of the tanh stage: an input of exactly 1 comes out as 1 whatever the
    // drive, so drive alters the tone more than the peak.
    const double norm = 1.0 / std::tanh(tone.drive);
    double phase = 0.0;
    Decay sweep(tone.pitchTime);
    Decay body(tone.decay);
    Decay snap(0.004);
    addVoice(bus, at, length, [&](double t) {
        const double hz = tone.endHz + (tone.startHz - tone.endHz) * sweep.next();
        const double thump = std::sin(kTwoPi * phase) * body.next();
        // Frequency is accumulated into a phase because it changes every frame; computing sin(hz *
        // t) directly would bend the pitch wrongly during the sweep.
        phase += hz / kRate;
        const double click = tone.click * beater.low(rng.bipolar()) * snap.next();
        // The decay is applied inside the tanh, so the hit is saturated at first and turns into a
        // purer sine as it fades.
        const double v = velocity * norm * std::tanh(tone.drive * (thump + click)) *
                         edgeFade(t, length, 0.001, length * 0.25);
        return Frame{v, v};
    });
}

void snare(Bus& bus, double at, double velocity, double pan, const SnareTone& tone,
           std::uint64_t seed) {
    Rng rng(seed);
    Svf wires;
    wires.set(tone.noiseHz, 0.7);
    OnePole soften(9000.0);
    Sine low;
    Sine high;
    Decay bend(0.012);
    Decay ring(0.045);
    Decay rattle(tone.decay);
    // Velocity and pan are folded into two constant gains here, so the per-frame code only
    // multiplies. At centre each side gets about 0.707 of the velocity.
    const Frame side = panned(velocity, pan);
    const double length = tone.decay * 5.0 + 0.05;
    addVoice(bus, at, length, [&](double t) {
        // The drum head starts 30 percent sharp and settles with a 12 ms time constant: a 200 Hz
        // body begins at 260 Hz and is near 222 Hz after 12 ms.
        const double hz = tone.bodyHz * (1.0 + 0.3 * bend.next());
        const double body = (low.next(hz) + 0.45 * high.next(hz * 1.62)) * ring.next();
        // One process call yields both outputs. Calling band() and high() separately would advance
        // the filter twice per frame and change its response.
        const Svf::Out n = wires.process(rng.bipolar());
        const double noise = soften.low(n.band + 0.6 * tone.brightness * n.high);
        const double v = (tone.body * body + 0.9 * noise * rattle.next()) *
                         edgeFade(t, length, 0.0008, length * 0.3);
        return Frame{v * side.l, v * side.r};
    });
}

void clap(Bus& bus, double at, double velocity, double pan, std::uint64_t seed) {
    Rng rng(seed);
    Svf band;
    band.set(1150.0, 1.4);
    const double length = 0.45;
    const Frame side = panned(velocity, pan);
    // Several hands a few milliseconds apart, then the room.
    const auto burst = [](double x, double rise, double fall) {
        return x <= 0.0 ? 0.0 : smoothstep(x / rise) * std::exp(-x / fall);
    };
    addVoice(bus, at, length, [&](double t) {
        // Each burst returns 0 until its own offset has passed, so the hands enter at 0, 11 and 21
        // ms. The fourth, from 28 ms, rises more slowly and falls with a 110 ms constant, which
        // makes the tail.
        const double env = burst(t, 0.0006, 0.005) + burst(t - 0.011, 0.0006, 0.005) +
                           burst(t - 0.021, 0.0006, 0.006) + 0.85 * burst(t - 0.028, 0.002, 0.11);
        const double v =
            2.2 * band.band(rng.bipolar()) * env * edgeFade(t, length, 0.0005, length * 0.3);
        return Frame{v * side.l, v * side.r};
    });
}

void hat(Bus& bus, double at, double velocity, double pan, double decay, std::uint64_t seed) {
    // Six square waves at inharmonic ratios, as in the analogue drum machines,
    // blended with noise and kept to the highest frequencies.
    // Plain (not band-limited) squares are enough: their aliases land in the
    // same noisy band the filters keep anyway.
    static constexpr std::array<double, 6> freqs{205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    Rng rng(seed);
    std::array<double, 6> phase{};
    std::array<double, 6> step{};
    for (std::size_t i = 0; i < phase.size(); ++i) {
        // A random start phase per square keeps their edges from lining up at the strike. These
        // six draws come before the noise draws, so reordering them would change every hat.
        phase[i] = rng.uniform();
        // Cycles per frame: 800 * 1.7 = 1360 Hz gives about 0.031. Every step is far below 1, so a
        // single subtraction is enough to wrap the phase.
        step[i] = freqs[i] * 1.7 / kRate;
    }
    Svf tone;
    tone.set(9000.0, 0.9);
    Svf lowCut;
    lowCut.set(6500.0, 0.7);
    const double length = decay * 5.0 + 0.01;
    const Frame side = panned(velocity * 1.5, pan);
    Decay fall(decay);
    addVoice(bus, at, length, [&](double t) {
        double m = 0.0;
        for (std::size_t i = 0; i < phase.size(); ++i) {
            m += phase[i] < 0.5 ? 1.0 : -1.0;
            phase[i] += step[i];
            if (phase[i] >= 1.0)
                phase[i] -= 1.0;
        }
        const double raw = 0.12 * m + 0.6 * rng.bipolar();
        const double v =
            lowCut.high(tone.band(raw)) * fall.next() * edgeFade(t, length, 0.0006, length * 0.3);
        return Frame{v * side.l, v * side.r};
    });
}

void cowbell(Bus& bus, double at, double midi, double velocity, double pan, double decay) {
    const double f = noteHz(midi);
    Square low;
    Square high(0.25);
    Svf body;
    body.set(f * 3.0, 1.3);
    OnePole round(f * 5.0);
    const double length = decay * 5.0 + 0.05;
    const Frame side = panned(velocity * 0.55, pan);
    Decay strike(0.02);
    Decay ring(decay);
    addVoice(bus, at, length, [&](double t) {
        // The second square sounds a fifth above the first, at 1.5 times its frequency, and starts
        // a quarter cycle later.
        const double raw = low.next(f) + 0.8 * high.next(f * 1.5);
        const double shaped = 0.8 * body.band(raw) + 0.35 * round.low(raw);
        // The two weights sum to 1 at the strike. The 20 ms part drops away quickly and leaves the
        // quieter ring, and since this sits inside the tanh below, only the loud start is
        // noticeably saturated.
        const double env = 0.6 * strike.next() + 0.4 * ring.next();
        const double v = std::tanh(1.4 * shaped * env) * edgeFade(t, length, 0.0008, length * 0.3);
        return Frame{v * side.l, v * side.r};
    });
}

void supersaw(Bus& bus, double at, double midi, double gate, double velocity, const Adsr& env,
              double detuneCents, std::uint64_t seed) {
    // Detune offsets as fractions of detuneCents, slightly uneven so the beating between saws does
    // not repeat in step. The pans below mostly alternate sides, so flat and sharp voices are
    // spread across both speakers.
    static constexpr std::array<double, 7> spread{-1.0, -0.62, -0.28, 0.0, 0.31, 0.6, 1.0};
    static constexpr std::array<double, 7> pans{-0.85, 0.55, -0.3, 0.0, 0.3, -0.55, 0.85};
    Rng rng(seed);
    const double f = noteHz(midi);
    // Braced initialisers are evaluated left to right, so each saw gets a fixed draw from the
    // seed.
    std::array<Saw, 7> saws{Saw(rng.uniform()), Saw(rng.uniform()), Saw(rng.uniform()),
                            Saw(rng.uniform()), Saw(rng.uniform()), Saw(rng.uniform()),
                            Saw(rng.uniform())};
    std::array<double, 7> hz{};
    std::array<Frame, 7> gains{};
    for (std::size_t i = 0; i < saws.size(); ++i) {
        // With detuneCents at 20 the outer saws sit 20 cents below and above the note, ratios of
        // about 0.9885 and 1.0116, while index 3 stays exactly in tune.
        hz[i] = f * centsToRatio(spread[i] * detuneCents);
        gains[i] = panned(i == 3 ? 1.0 : 0.8, pans[i]);
    }
    // Seven unrelated waves add in power rather than amplitude, so dividing by the square root of
    // 7 keeps the stack near the loudness of one saw.
    const double norm = velocity / std::sqrt(7.0);
    Envelope level(env, gate);
    addVoice(bus, at, env.length(gate), [&](double) {
        Frame out;
        for (std::size_t i = 0; i < saws.size(); ++i) {
            const double s = saws[i].next(hz[i]);
            out.l += s * gains[i].l;
            out.r += s * gains[i].r;
        }
        const double g = norm * level.next();
        return Frame{out.l * g, out.r * g};
    });
}

void pluck(Bus& bus, double at, double midi, double gate, double velocity, double pan,
           const PluckTone& tone) {
    const double f = noteHz(midi);
    Saw a;
    Saw b(0.37);
    Square c(0.11);
    Svf filter;
    // Sustain is zero, so a long gate fades out by itself; the release starts from whatever level
    // is left at key-up.
    const Adsr env{0.002, tone.decay, 0.0, tone.release};
    Envelope level(env, gate);
    Decay sweep(tone.filterDecay);
    const Frame side = panned(velocity * 0.6, pan);
    // The saws lie 12 cents apart, which at 440 Hz beats about three times a second.
    const double down = f * centsToRatio(-6.0);
    const double up = f * centsToRatio(6.0);
    std::size_t frame = 0;
    addVoice(bus, at, env.length(gate), [&](double) {
        // Velocity also scales the sweep, so harder notes are brighter as well as louder. The
        // decay must advance on every frame, even on those that leave the filter alone.
        const double cutoff = tone.baseHz + tone.sweepHz * velocity * sweep.next();
        // The filter follows the sweep every fourth frame, often enough to be smooth.
        if (frame++ % 4 == 0)
            filter.set(cutoff, tone.q);
        const double raw = 0.5 * a.next(down) + 0.5 * b.next(up) + 0.25 * c.next(f * 0.5);
        const double v = filter.low(raw) * level.next();
        return Frame{v * side.l, v * side.r};
    });
}

void bell(Bus& bus, double at, double midi, double velocity, double pan, double decay,
          double shimmer) {
    const double f = noteHz(midi);
    const double length = decay * 4.5;
    const Frame side = panned(velocity * 0.5, pan);
    Partial carrier(f);
    Partial modulator(3.5 * f);
    Partial octave(2.0 * f);
    // The modulation depth starts at shimmer and falls with 0.12 of the ring's time constant. From
    // 1.0 it takes about 1.1 decays to reach the 1e-4 cutoff, roughly a quarter of the note.
    Decay index(decay * 0.12, shimmer);
    Decay upper(decay * 0.4, 0.18);
    Decay ring(decay);
    addVoice(bus, at, length, [&](double t) {
        // The inharmonic sidebands fade quickly, leaving an almost pure ring:
        // struck glass rather than a telephone. Once they are inaudible the
        // carrier alone is used, saving the sine call.
        const double depth = index.next();
        const double strike =
            depth > 1e-4 ? std::sin(kTwoPi * f * t + depth * modulator.sin()) : carrier.sin();
        const double v = (strike + upper.next() * octave.sin()) * ring.next() *
                         edgeFade(t, length, 0.0015, length * 0.3);
        // The carrier advances even while its output is unused, so its phase matches 2 * pi * f *
        // t when the voice switches over to it.
        carrier.advance();
        modulator.advance();
        octave.advance();
        return Frame{v * side.l, v * side.r};
    });
}

void pad(Bus& bus, double at, double midi, double gate, double velocity, const Adsr& env,
         double brightness, std::uint64_t seed) {
    Rng rng(seed);
    const double f = noteHz(midi);
    Saw left(rng.uniform());
    Saw right(rng.uniform());
    Triangle warm(rng.uniform());
    // Between 0.11 and 0.21 Hz, so one drift cycle takes roughly five to nine seconds.
    const double driftRate = 0.11 + 0.1 * rng.uniform();
    // A slow, slightly different pitch drift on every note keeps the chord moving.
    Partial drift(driftRate, rng.uniform());
    Envelope level(env, gate);
    const double detune = centsToRatio(7.0);
    addVoice(bus, at, env.length(gate), [&](double) {
        // A swing of 0.23 percent is about 4 cents either way. All three oscillators share it, so
        // their detuning against each other stays constant.
        const double hz = f * (1.0 + 0.0023 * drift.next());
        const double body = (1.0 - brightness) * warm.next(hz);
        // Brightness crossfades from triangle at 0 to saws at 1. The triangle is identical on both
        // sides, while the saws sit 7 cents down on the left and 7 up on the right.
        const double l = brightness * left.next(hz / detune) + body;
        const double r = brightness * right.next(hz * detune) + body;
        const double g = velocity * 0.35 * level.next();
        return Frame{l * g, r * g};
    });
}

void electricPiano(Bus& bus, double at, double midi, double gate, double velocity, double pan) {
    const double f = noteHz(midi);
    // Higher notes die sooner: 1.8 s at 262 Hz, but about 1.1 s two octaves up.
    const double ring = 1.8 * std::pow(262.0 / f, 0.35);
    constexpr double release = 0.25;
    const double length = gate + release;
    const Frame side = panned(velocity * 0.4, pan);
    Partial modulator(f);
    Partial tine(4.0 * f);
    Decay bark(0.16, 1.7 * velocity);
    Decay ping(0.025, 0.15 * velocity);
    Decay fall(ring);
    addVoice(bus, at, length, [&](double t) {
        // Velocity sets the modulation depth: at full velocity it starts at 1.95 and settles
        // toward 0.25, so hard notes bark and then mellow. The modulator runs at the note's own
        // frequency, which keeps the sidebands harmonic.
        const double index = 0.25 * velocity + bark.next();
        const double tone = std::sin(kTwoPi * f * t + index * modulator.next());
        const double v = (tone + ping.next() * tine.next()) * fall.next() * smoothstep(t / 0.004) *
                         (t < gate ? 1.0 : releaseCurve((t - gate) / release));
        return Frame{v * side.l, v * side.r};
    });
}

void piano(Bus& bus, double at, double midi, double gate, double velocity, double pan) {
    constexpr std::size_t partials = 8;
    constexpr double stretch = 0.0003;
    constexpr double release = 0.45;
    const double f = noteHz(midi);
    const double ring = 2.6 * std::pow(262.0 / f, 0.4);
    // A vector because Partial has no default constructor, which a plain array filled in the loop
    // would need.
    std::vector<Partial> osc;
    std::array<double, partials> level{};
    std::array<double, partials> fall{};
    for (std::size_t i = 0; i < partials; ++i) {
        const double n = static_cast<double>(i + 1);
        // Stiff strings push upper partials sharp: the eighth lands at about 8.076 times the
        // fundamental instead of 8.
        const double hz = n * f * std::sqrt(1.0 + stretch * n * n);
        // Added even when the partial is too high to be heard, so osc, level and fall share an
        // index; partials from 15 kHz up get level 0, well short of the 22.05 kHz limit where they
        // would alias.
        osc.emplace_back(hz);
        // Softer playing has fewer upper partials, as with a real hammer.
        level[i] =
            hz < 15000.0 ? std::pow(n, -1.3) * std::pow(0.45 + 0.4 * velocity, n - 1.0) : 0.0;
        // Per-frame multiplier. The eighth partial fades 5.9 times as fast as the first, so the
        // tone darkens while it rings.
        fall[i] = std::exp(-1.0 / ((ring / (1.0 + 0.7 * (n - 1.0))) * kRate));
    }
    const double length = gate + release;
    const Frame side = panned(velocity * 0.45, pan);
    addVoice(bus, at, length, [&](double t) {
        double v = 0.0;
        for (std::size_t i = 0; i < partials; ++i) {
            v += level[i] * osc[i].next();
            level[i] *= fall[i];
        }
        const double amp =
            smoothstep(t / 0.003) * (t < gate ? 1.0 : releaseCurve((t - gate) / release));
        return Frame{v * amp * side.l, v * amp * side.r};
    });
}

void roundBass(Bus& bus, double at, double midi, double gate, double velocity, double release) {
    const double f = noteHz(midi);
    const Adsr env{0.012, 0.6, 0.65, release};
    Envelope level(env, gate);
    Partial fundamental(f);
    Partial second(2.0 * f);
    addVoice(bus, at, env.length(gate), [&](double) {
        const double v =
            velocity * 0.6 * (fundamental.next() + 0.18 * second.next()) * level.next();
        return Frame{v, v};
    });
}

void synthBass(Bus& bus, double at, double midi, double gate, double velocity, double brightness) {
    const double f = noteHz(midi);
    Saw saw;
    Partial sub(f);
    Svf filter;
    const Adsr env{0.003, 0.15, 0.6, 0.05};
    Envelope level(env, gate);
    Decay sweep(0.07);
    std::size_t frame = 0;
    addVoice(bus, at, env.length(gate), [&](double) {
        // The cutoff ignores pitch: at brightness 1 it falls from 1460 Hz toward 110 Hz, passing
        // about 607 Hz after 70 ms. The sub sine bypasses the filter and holds the fundamental
        // once the saw is muffled.
        const double cutoff = 110.0 + (250.0 + 1100.0 * brightness) * sweep.next();
        if (frame++ % 4 == 0)
            filter.set(cutoff, 1.0);
        const double v =
            velocity * (0.35 * filter.low(saw.next(f)) + 0.5 * sub.next()) * level.next();
        return Frame{v, v};
    });
}

// Plays the notes as one monophonic line with a single oscillator. They must be sorted by start
// time, with the first start not negative; decay and drive must be above zero.
void bass808(Bus& bus, const std::vector<BassNote>& notes, double decay, double drive) {
    if (notes.empty())
        return;
    // Half a second past the last note leaves ample room for the level smoother to reach silence.
    const std::size_t end = std::min(
        bus.frames(),
        static_cast<std::size_t>((notes.back().start + notes.back().length + 0.5) * kRate));
    const double smooth = 1.0 - std::exp(-1.0 / (0.003 * kRate));
    // Moves pitch 63 percent of the remaining distance every 45 ms, so an octave glide has covered
    // about 7.6 semitones by then.
    const double slide = 1.0 - std::exp(-1.0 / (0.045 * kRate));
    const double norm = 1.0 / std::tanh(drive);
    std::size_t current = 0;
    bool active = false;
    double pitch = notes.front().midi; // in semitones, so glides are even in pitch
    double level = 0.0;
    double phase = 0.0;
    double envStart = 0.0;
    double noteStart = 0.0;
    for (std::size_t i = static_cast<std::size_t>(notes.front().start * kRate); i < end; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Runs before the note-off check below, so a glide note starting exactly where the
        // previous one ends still finds it active and slides. If several notes start within one
        // frame, the last one wins.
        while (current < notes.size() && notes[current].start <= t) {
            const BassNote& n = notes[current];
            // A glide into a sounding note keeps the old pitch as its starting point and lets the
            // old envelope run on. After silence there is nothing to slide from, so the envelope
            // restarts at the new pitch.
            if (!n.glide || !active) {
                envStart = t;
                pitch = n.midi;
            }
            noteStart = t;
            active = true;
            ++current;
        }
        // The first sample can fall a rounding error before the first note.
        if (current == 0)
            continue;
        const BassNote& n = notes[current - 1];
        if (active && t >= n.start + n.length)
            active = false;
        if (n.glide)
            pitch += (n.midi - pitch) * slide;
        const double sinceHit = t - envStart;
        const double target = active ? n.velocity * std::exp(-sinceHit / decay) : 0.0;
        // Level follows its target through a 3 ms smoother: retriggers and
        // note-offs become short ramps instead of steps.
        level += (target - level) * smooth;
        // Struck notes begin 25 percent sharp and settle with a 12 ms constant; glide notes skip
        // this so the slide stays smooth.
        const double punch = 1.0 + 0.25 * std::exp(-(t - noteStart) / 0.012) * (n.glide ? 0 : 1);
        // The phase is never reset between notes, so the waveform continues without a jump when
        // one takes over from another.
        phase += noteHz(pitch) * punch / kRate;
        phase -= std::floor(phase);
        // The level is applied after the tanh, so the saturated tone keeps its colour as the note
        // fades, unlike in the kick.
        const double v = 0.8 * norm * std::tanh(drive * std::sin(kTwoPi * phase)) * level;
        bus.add(i, {v, v});
    }
}

} // namespace demosynth
