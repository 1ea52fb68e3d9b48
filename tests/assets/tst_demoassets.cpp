// Checks the six demo tracks that the build synthesises next to the player.

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#ifndef TAVUNE_DEMO_ASSET_DIR
#error "TAVUNE_DEMO_ASSET_DIR must name the folder the demo tracks are generated into"
#endif

namespace {

// Has to match the rows in addTrackRows(): tracksAreDistinct() loops over this count and does not
// use the rows.
constexpr int kTrackCount = 6;
constexpr int kRate = 44100;
constexpr int kSeconds = 24;
// Magnitude of the lowest 16-bit sample, so -32768 maps to exactly 1.0 and 32767 to just under it.
constexpr double kFullScale = 32768.0;

// The accessors take two bytes per sample whatever bits says; isSixteenBitPcmOfExactLength() is
// the test that pins bits to 16.
struct Wav {
    QString error; // empty when the file was read and understood
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    QByteArray data;

    // The integer division drops a partial last frame. With zero channels, as in a Wav that failed
    // to read, the result is 0 instead of a division by zero.
    qsizetype frames() const { return channels ? data.size() / (2 * channels) : 0; }
    // Samples are interleaved: in a stereo file, frame 3 of channel 1 starts at byte 2 * (3 * 2 +
    // 1) = 14. The caller keeps frame below frames() and channel below channels.
    qint16 sample(qsizetype frame, int channel) const {
        return qFromLittleEndian<qint16>(data.constData() + 2 * (frame * channels + channel));
    }
};

QString trackPath(int index) {
    return QStringLiteral(TAVUNE_DEMO_ASSET_DIR "/demo_%1.wav").arg(index);
}

quint16 u16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Walks the RIFF chunks rather than assuming a 44-byte header, so the checks
// hold whatever optional chunks a file carries.
Wav readWav(const QString& path) {
    Wav wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        wav.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return wav;
    }
    const QByteArray bytes = file.readAll();
    // The length test comes first, so the tags and the size field read here lie inside the buffer.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        wav.error = QStringLiteral("%1 is not a RIFF/WAVE file").arg(path);
        return wav;
    }
    // The RIFF size leaves out its own tag and size field: a file of 1044 bytes must state 1036.
    if (u32(bytes, 4) != quint32(bytes.size() - 8)) {
        wav.error = QStringLiteral("%1: RIFF size does not match the file size").arg(path);
        return wav;
    }
    bool haveFormat = false;
    bool haveData = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32(bytes, at + 4);
        const qsizetype body = at + 8;
        // Checked before the body is used, so the fmt fields and the data copy below stay inside
        // the file.
        if (body + qsizetype(size) > bytes.size()) {
            wav.error = QStringLiteral("%1: chunk %2 runs past the end").arg(path, id);
            return wav;
        }
        // The fields read here fill the first 16 bytes; anything after them is ignored. A shorter
        // fmt chunk is passed over and ends in the error after the loop.
        if (id == "fmt " && size >= 16) {
            wav.format = u16(bytes, body);
            wav.channels = u16(bytes, body + 2);
            wav.rate = u32(bytes, body + 4);
            wav.bits = u16(bytes, body + 14);
            const quint32 byteRate = u32(bytes, body + 8);
            const quint16 blockAlign = u16(bytes, body + 12);
            // For 16-bit stereo at 44100 Hz, blockAlign must be 2 * 16 / 8 = 4 and byteRate 44100
            // * 4 = 176400.
            if (blockAlign != wav.channels * wav.bits / 8 || byteRate != wav.rate * blockAlign) {
                wav.error = QStringLiteral("%1: inconsistent fmt chunk").arg(path);
                return wav;
            }
            haveFormat = true;
        } else if (id == "data") {
            wav.data = bytes.mid(body, size);
            haveData = true;
        }
        // The pad byte is not counted in size: after a body of 5 bytes the next chunk starts 6
        // bytes on.
        at = body + size + (size & 1); // chunks are padded to an even length
    }
    if (!haveFormat || !haveData)
        wav.error = QStringLiteral("%1 lacks a fmt or data chunk").arg(path);
    return wav;
}

// Largest absolute sample over a range of frames, any channel, as a fraction
// of full scale.
double peakOf(const Wav& wav, qsizetype from, qsizetype to) {
    // An int, because the absolute value of -32768 does not fit a qint16. An empty range leaves 0.
    int peak = 0;
    for (qsizetype f = from; f < to; ++f)
        for (int c = 0; c < wav.channels; ++c)
            peak = std::max(peak, std::abs(int(wav.sample(f, c))));
    return peak / kFullScale;
}

double rmsOf(const Wav& wav) {
    double sum = 0.0;
    for (qsizetype f = 0; f < wav.frames(); ++f)
        for (int c = 0; c < wav.channels; ++c) {
            const double v = wav.sample(f, c) / kFullScale;
            sum += v * v;
        }
    return std::sqrt(sum / double(wav.frames() * wav.channels));
}

// The floor keeps log10 away from zero, so digital silence gives -240 dB and not minus infinity.
// Half of full scale gives about -6.02.
double toDb(double level) {
    return 20.0 * std::log10(std::max(level, 1e-12));
}

} // namespace

class TestDemoAssets : public QObject {
    Q_OBJECT

private:
    // Qt Test pairs each _data function with the test of the same name and runs that test once per
    // row. The number picks the file; the title is only a label.
    static void addTrackRows() {
        QTest::addColumn<int>("index");
        QTest::newRow("0 Low Orbit") << 0;
        QTest::newRow("1 Afterglow") << 1;
        QTest::newRow("2 Night Circuit") << 2;
        QTest::newRow("3 Soft Signal") << 3;
        QTest::newRow("4 Glass Garden") << 4;
        QTest::newRow("5 Last Light") << 5;
    }

private Q_SLOTS:
    void isSixteenBitPcmOfExactLength_data() { addTrackRows(); }
    void isSixteenBitPcmOfExactLength() {
        QFETCH(int, index);
        const Wav wav = readWav(trackPath(index));
        QVERIFY2(wav.error.isEmpty(), qPrintable(wav.error));
        QCOMPARE(wav.format, quint16(1));
        QCOMPARE(wav.bits, quint16(16));
        QCOMPARE(wav.rate, quint32(kRate));
        QVERIFY(wav.channels == 1 || wav.channels == 2);
        // Checked before the frame count, because frames() would hide a partial last frame.
        QCOMPARE(wav.data.size() % (2 * wav.channels), 0);
        QCOMPARE(wav.frames(), qsizetype(kSeconds) * kRate);
    }

    void peaksNearMinusOneDbWithoutClipping_data() { addTrackRows(); }
    void peaksNearMinusOneDbWithoutClipping() {
        QFETCH(int, index);
        const Wav wav = readWav(trackPath(index));
        QVERIFY2(wav.error.isEmpty(), qPrintable(wav.error));
        const double peak = toDb(peakOf(wav, 0, wav.frames()));
        // The two bounds, -0.5 and -3 dB, are about 0.944 and 0.708 of full scale, so the loudest
        // sample lies between roughly 23200 and 30935.
        QVERIFY2(peak < -0.5, qPrintable(QStringLiteral("peak %1 dBFS").arg(peak)));
        QVERIFY2(peak > -3.0, qPrintable(QStringLiteral("peak %1 dBFS").arg(peak)));
    }

    void startsAndEndsInNearSilence_data() { addTrackRows(); }
    void startsAndEndsInNearSilence() {
        QFETCH(int, index);
        const Wav wav = readWav(trackPath(index));
        QVERIFY2(wav.error.isEmpty(), qPrintable(wav.error));
        // 220 frames, as 220.5 is truncated. The multiplication has to come first: 5 / 1000 alone
        // is 0 in integers.
        const qsizetype edge = kRate * 5 / 1000; // 5 ms
        const double head = toDb(peakOf(wav, 0, edge));
        const double tail = toDb(peakOf(wav, wav.frames() - edge, wav.frames()));
        // -40 dB is a hundredth of full scale, a sample value of about 327.
        QVERIFY2(head < -40.0, qPrintable(QStringLiteral("first 5 ms peak %1 dBFS").arg(head)));
        QVERIFY2(tail < -40.0, qPrintable(QStringLiteral("last 5 ms peak %1 dBFS").arg(tail)));
    }

    void isNotSilent_data() { addTrackRows(); }
    void isNotSilent() {
        QFETCH(int, index);
        const Wav wav = readWav(trackPath(index));
        QVERIFY2(wav.error.isEmpty(), qPrintable(wav.error));
        const double rms = toDb(rmsOf(wav));
        QVERIFY2(rms > -30.0, qPrintable(QStringLiteral("RMS %1 dBFS").arg(rms)));
    }

    void tracksAreDistinct() {
        std::vector<QByteArray> pcm;
        for (int i = 0; i < kTrackCount; ++i) {
            const Wav wav = readWav(trackPath(i));
            QVERIFY2(wav.error.isEmpty(), qPrintable(wav.error));
            pcm.push_back(wav.data);
        }
        // Compares each pair once, 15 for six tracks. Only identical data fails; tracks that are
        // merely similar pass.
        for (int a = 0; a < kTrackCount; ++a)
            for (int b = a + 1; b < kTrackCount; ++b)
                QVERIFY2(pcm[a] != pcm[b],
                         qPrintable(QStringLiteral("demo_%1 and demo_%2 match").arg(a).arg(b)));
    }
};

QTEST_GUILESS_MAIN(TestDemoAssets)
#include "tst_demoassets.moc"
