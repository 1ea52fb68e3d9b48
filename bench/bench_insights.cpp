// Local suggestions after a like and local statistics after a checkpoint, on
// a large library: 5,000 tracks, 500 liked; 2,000 512-value embeddings of one
// model (the liked tracks and 1,500 others, 5 holding NaN), 100 of another
// model; 100,000 listening events.
#include "audio/mpvplayer.h"
#include "audio/tavuneaudio.h"
#include "controller/appcontroller.h"
#include "support/referencesuggestions.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cmath>

namespace {

// The benchmarks share one controller, built on the first call, so that call has to come after
// main has made the QCoreApplication. The player, the audio object and the controller are never
// deleted; only the temporary directory is cleaned up at exit.
AppController& controller() {
    static QTemporaryDir dir;
    static MpvPlayer* player = new MpvPlayer;
    static TavuneAudio* audio = new TavuneAudio(player);
    static AppController* c = [] {
        Platform platform{nullptr,    std::make_shared<Preferences>(dir.filePath("p.ini")),
                          dir.path(), dir.path(),
                          {},         {}};
        auto* made = new AppController(audio, platform);
        made->ticker.stop();
        return made;
    }();
    return *c;
}

// Values are drawn from -1 up to but not including 1. With nan set, index 7 becomes NaN and takes
// no draw, so that vector uses 511 random numbers instead of 512.
Json embedding(QRandomGenerator& random, const char* model, bool nan) {
    JsonArray values;
    values.reserve(512);
    for (int k = 0; k < 512; ++k)
        values.emplace_back(nan && k == 7 ? std::nan("") : random.generateDouble() * 2 - 1);
    return Json(JsonObject{{"model", model}, {"values", std::move(values)}});
}

// Replaces tracks, embeddings and events, so it can run again on the shared controller. The fixed
// seed gives each benchmark the same library.
void fillLibrary(AppController& c) {
    QRandomGenerator random(42);
    c.tracks.clear();
    c.embeddings = JsonObject();
    // The remainders decide each track's role: track 1000 is liked and gets a NaN vector, 1003 is
    // a plain candidate, 1005 gets the other model and 1004 has no embedding. The five NaN vectors
    // (0, 1000, up to 4000) therefore all belong to liked tracks.
    for (int i = 0; i < 5000; ++i) {
        Track::Fields f;
        f.id = QStringLiteral("track-%1").arg(i);
        f.title = f.id;
        f.artist = QStringLiteral("Artist %1").arg(random.bounded(600));
        f.liked = i % 10 == 0; // 500 liked
        c.tracks.append(Track(std::move(f)));
        // 2,000 of one model: the liked tracks and 1,500 candidates.
        if (i % 10 < 4)
            c.embeddings.append(c.tracks.last().id(), embedding(random, "clap-512", i % 1000 == 0));
        else if (i % 50 == 5)
            c.embeddings.append(c.tracks.last().id(), embedding(random, "other", false));
    }
    JsonObject events;
    for (int i = 0; i < 100000; ++i) {
        // Eight hex digits, zero-padded, keep the ids distinct: 255 becomes 000000ff.
        const QString id = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0'));
        // Track numbers run to 5999 but the library ends at 4999, so about one event in six names
        // a track that is not there. Days stop at 28 to be valid in every month.
        events.append(id,
                      Json(JsonObject{
                          {"id", id},
                          {"track_id", QStringLiteral("track-%1").arg(random.bounded(6000))},
                          {"listened_seconds", random.generateDouble() * 240},
                          {"skipped", false},
                          {"played_at", QStringLiteral("2026-%1-%2T10:00:00.000Z")
                                            .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                                            .arg(1 + random.bounded(28), 2, 10, QLatin1Char('0'))},
                      }));
    }
    c.events = ListeningHistory(events);
}

void BM_LocalSuggestions(benchmark::State& state) {
    AppController& c = controller();
    // Filling stays outside the timed loop.
    fillLibrary(c);
    for (auto _ : state) {
        c._localSuggestions();
        benchmark::DoNotOptimize(c.suggestions);
    }
}
BENCHMARK(BM_LocalSuggestions)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LocalSuggestionsPlain(benchmark::State& state) {
    AppController& c = controller();
    fillLibrary(c);
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceSuggestions(c));
}
// A single pass, so its figure is one sample and not an average.
BENCHMARK(BM_LocalSuggestionsPlain)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LocalStats100k(benchmark::State& state) {
    AppController& c = controller();
    fillLibrary(c);
    for (auto _ : state) {
        c._localStats();
        benchmark::DoNotOptimize(c.stats);
    }
}
BENCHMARK(BM_LocalStats100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Comes after the QCoreApplication, which on Unix takes the locale from the environment;
    // libmpv needs the C numeric locale before a player is made.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
