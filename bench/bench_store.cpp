// The library cache round trip: 5,000 tracks encoded, written, read back and
// decoded, as at every library change and every start.
#include "models/records.h"
#include "store/localstore.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Two benchmarks share a generated library whose tracks depend on their index alone, so each run
// handles equal data. One takes the tracks through JSON and the store on disk, the other through
// JSON text in memory, which shows how much of the round trip is conversion. The library is built
// before the timed loops.
QList<Track> library(int count) {
    QList<Track> out;
    for (int i = 0; i < count; ++i) {
        Track::Fields f;
        // The index is padded to ten digits, so every id has 24 characters: 42 ends in 0000000042.
        f.id = QStringLiteral("65f2c9a1d4e8b7%1").arg(i, 10, 10, QLatin1Char('0'));
        f.title = QStringLiteral("Track title number %1 (extended mix)").arg(i);
        f.artist = QStringLiteral("Artist name %1").arg(i % 400);
        f.album = QStringLiteral("Album title %1").arg(i % 900);
        f.genre = QStringLiteral("Electronic");
        // Every third track, from index 0, is an MP3: 1,667 of 5,000.
        f.format = i % 3 ? QStringLiteral("FLAC") : QStringLiteral("MP3");
        f.durationSeconds = 180.5 + i % 300;
        f.byteSize = 30'000'000 + i;
        f.sampleRate = 44100;
        f.bitDepth = 16;
        f.liked = i % 10 == 0;
        // Even tracks keep the default path, so half the library counts as downloaded and the JSON
        // has both shapes.
        if (i % 2)
            f.localPath =
                QStringLiteral("/home/listener/.local/share/tavune/0123456789abcdef01234567/"
                               "65f2c9a1d4e8b7%1.flac")
                    .arg(i, 10, 10, QLatin1Char('0'));
        out.append(Track(std::move(f)));
    }
    return out;
}

Json encode(const QList<Track>& tracks) {
    JsonArray array;
    array.reserve(std::size_t(tracks.size()));
    for (const Track& t : tracks)
        array.push_back(t.toJson());
    return Json(std::move(array));
}

// Expects the array `encode` builds and keeps its order.
QList<Track> decode(const Json& json) {
    QList<Track> out;
    out.reserve(qsizetype(json.toArray().size()));
    for (const Json& item : json.toArray())
        out.append(Track::fromJson(item));
    return out;
}

void BM_TracksRoundTrip(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = LocalStore::open(dir.path());
    const QList<Track> tracks = library(int(state.range(0)));
    // Measured once, outside the timed loop, so this extra encoding costs the result nothing.
    state.counters["json_bytes"] = double(encode(tracks).dump().size());
    for (auto _ : state) {
        // Blocks until the write is done, so the read below cannot overtake it.
        QCoro::waitFor(store->write(QStringLiteral("tracks"), encode(tracks)));
        const std::optional<Json> back = QCoro::waitFor(store->read(QStringLiteral("tracks")));
        // Keeps the compiler from dropping the decoded list, which nothing else uses.
        benchmark::DoNotOptimize(decode(*back));
    }
}
BENCHMARK(BM_TracksRoundTrip)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TracksEncodeDecodeOnly(benchmark::State& state) {
    const QList<Track> tracks = library(int(state.range(0)));
    for (auto _ : state) {
        const QByteArray text = encode(tracks).dump();
        benchmark::DoNotOptimize(decode(Json::parse(text)));
    }
}
BENCHMARK(BM_TracksEncodeDecodeOnly)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must outlive the benchmarks, because QCoro::waitFor runs an event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
