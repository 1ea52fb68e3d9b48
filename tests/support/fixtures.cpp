/*
 * Builds each track from its index alone, so the same index gives the same fields on every run,
 * and a library of count tracks uses indexes 0 to count - 1.
 */
#include "support/fixtures.h"

Track sampleTrack(int i) {
    Track::Fields f;
    f.id = QStringLiteral("trk-%1").arg(i, 6, 10, QLatin1Char('0'));
    f.title = QStringLiteral("Песня номер %1 \"live\"").arg(i);
    f.artist = QStringLiteral("Artist %1").arg(i % 97);
    f.album = i % 5 == 0 ? QString() : QStringLiteral("Album %1").arg(i % 311);
    f.genre = QStringLiteral("Genre %1").arg(i % 13);
    f.format = i % 2 ? QStringLiteral("FLAC") : QStringLiteral("MP3");
    f.durationSeconds = 120.0 + (i % 240) + 0.25;
    f.byteSize = 3'000'000LL + i * 4099LL;
    // Multiples of 3 get neither value. Otherwise parity decides: 4 gives 44100 and 16, 5 gives
    // 96000 and 24.
    if (i % 3) {
        f.sampleRate = i % 2 ? 96000 : 44100;
        f.bitDepth = i % 2 ? 24 : 16;
    }
    f.liked = i % 10 == 0;
    if (i % 4 == 0)
        f.localPath = QStringLiteral("/home/listener/.local/share/tavune/abc/%1.flac").arg(i);
    return Track(std::move(f));
}

QList<Track> sampleLibrary(int count) {
    QList<Track> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(sampleTrack(i));
    return out;
}
