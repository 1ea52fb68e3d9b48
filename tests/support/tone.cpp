/*
 * Produces a sine tone, writes it as a FLAC file built by hand, and reads and measures raw
 * samples. writeToneFlac() assembles the whole file in memory: the stream information, the tags,
 * then the frames, each closed by its checksums. Bits packs the metadata fields that do not fall
 * on byte boundaries. On the reading side, readPcm() supplies samples that levelDb() and findRun()
 * can examine, and render() can supply the run to look for.
 */
#include "support/tone.h"

#include <QFile>

#include <cmath>
#include <numbers>

namespace {

constexpr int BlockSize = 4096;

// Packs values with the highest bit first. bytes() holds only completed bytes, so the widths put
// in must add up to a multiple of 8, as 1 + 7 + 24 does in blockHeader().
class Bits {
public:
    void put(quint64 value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = static_cast<quint8>((m_byte << 1) | ((value >> i) & 1));
            if (++m_filled == 8) {
                m_bytes.append(static_cast<char>(m_byte));
                m_byte = 0;
                m_filled = 0;
            }
        }
    }
    [[nodiscard]] const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    quint8 m_byte = 0;
    int m_filled = 0;
};

// Checksum of a frame header: polynomial 0x07, starting at 0, highest bit first.
quint8 crc8(const QByteArray& data) {
    quint8 crc = 0;
    for (const char c : data) {
        crc ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80) ? static_cast<quint8>((crc << 1) ^ 0x07)
                               : static_cast<quint8>(crc << 1);
    }
    return crc;
}

quint16 crc16(const QByteArray& data) {
    quint16 crc = 0;
    for (const char c : data) {
        // The byte enters at the top of the 16-bit register because the bits are shifted out from
        // that end.
        crc ^= static_cast<quint16>(static_cast<quint8>(c) << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x8005)
                                 : static_cast<quint16>(crc << 1);
    }
    return crc;
}

// A frame number in FLAC's extended UTF-8 form.
QByteArray codedNumber(quint32 n) {
    QByteArray out;
    if (n < 0x80) {
        out.append(static_cast<char>(n));
        return out;
    }
    // Counts the bytes after the lead byte, each carrying six bits. For 300 it is 1: the lead is
    // 0xC0 with 300 >> 6 = 4 added, so 0xC4, and the remaining 44 gives 0xAC.
    int continuation = n < 0x800 ? 1 : n < 0x10000 ? 2 : n < 0x200000 ? 3 : n < 0x4000000 ? 4 : 5;
    const quint8 lead = static_cast<quint8>(0xFF00 >> (continuation + 1));
    out.append(static_cast<char>(lead | (n >> (6 * continuation))));
    for (int i = continuation - 1; i >= 0; --i)
        out.append(static_cast<char>(0x80 | ((n >> (6 * i)) & 0x3F)));
    return out;
}

// Vorbis comments store their lengths with the lowest byte first, unlike the FLAC fields around
// them.
void appendLe32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

QByteArray blockHeader(bool last, int type, qsizetype length) {
    Bits b;
    b.put(last ? 1 : 0, 1);
    b.put(static_cast<quint64>(type), 7);
    b.put(static_cast<quint64>(length), 24);
    return b.bytes();
}

} // namespace

QVector<qint16> Tone::render() const {
    QVector<qint16> out(samples);
    for (qint64 n = 0; n < samples; ++n) {
        // The phase is computed from the absolute sample position, so a tone that starts at
        // firstSample 1000 continues exactly where one of 1000 samples from 0 ended.
        const double phase =
            2 * std::numbers::pi * frequency * static_cast<double>(firstSample + n) / sampleRate;
        out[n] = static_cast<qint16>(std::lround(amplitude * 32767.0 * std::sin(phase)));
    }
    return out;
}

bool writeToneFlac(const QString& path, const Tone& tone,
                   const QList<QPair<QString, QString>>& tags) {
    const QVector<qint16> pcm = tone.render();
    QByteArray out("fLaC");

    Bits info;
    // The smallest and largest block sizes are equal, as a stream of fixed-size blocks requires;
    // the last block may still be shorter.
    info.put(BlockSize, 16);
    info.put(BlockSize, 16);
    info.put(0, 24); // frame sizes unknown
    info.put(0, 24);
    info.put(static_cast<quint64>(tone.sampleRate), 20);
    info.put(0, 3);  // one channel
    // Channels and bit depth are both stored minus one. All the fields together fill the 34 bytes
    // this block must have.
    info.put(15, 5); // 16 bits
    info.put(static_cast<quint64>(tone.samples), 36);
    for (int i = 0; i < 16; ++i)
        info.put(0, 8); // no checksum of the audio
    out += blockHeader(false, 0, info.bytes().size()) + info.bytes();

    QByteArray comments;
    const QByteArray vendor("tavune tests");
    appendLe32(comments, static_cast<quint32>(vendor.size()));
    comments += vendor;
    appendLe32(comments, static_cast<quint32>(tags.size()));
    for (const auto& [key, value] : tags) {
        // The length written below counts UTF-8 bytes, not characters.
        const QByteArray field = (key + QLatin1Char('=') + value).toUtf8();
        appendLe32(comments, static_cast<quint32>(field.size()));
        comments += field;
    }
    // The last-block flag tells a decoder that audio frames follow directly.
    out += blockHeader(true, 4, comments.size()) + comments;

    quint32 frame = 0;
    // 44100 samples make ten blocks of 4096 and a last one of 3140. The frame counter goes into
    // the header, since fixed-size streams number frames rather than samples.
    for (qsizetype start = 0; start < pcm.size(); start += BlockSize, ++frame) {
        const qsizetype count = std::min<qsizetype>(BlockSize, pcm.size() - start);
        QByteArray header;
        header.append(char(0xFF));
        header.append(char(0xF8)); // fixed block size
        header.append(char(0x70)); // size in 16 bits at the end; rate from the stream
        header.append(char(0x08)); // mono, 16 bits per sample
        header += codedNumber(frame);
        // The size is stored minus one, high byte first: 3140 becomes 3139, bytes 0x0C and 0x43.
        header.append(static_cast<char>(((count - 1) >> 8) & 0xFF));
        header.append(static_cast<char>((count - 1) & 0xFF));
        header.append(static_cast<char>(crc8(header)));
        QByteArray body = header;
        body.append(char(0x02)); // a verbatim subframe
        for (qsizetype i = start; i < start + count; ++i) {
            const auto v = static_cast<quint16>(pcm[i]);
            body.append(static_cast<char>(v >> 8));
            body.append(static_cast<char>(v & 0xFF));
        }
        // Covers the whole frame so far, including the header's own checksum, so it has to be
        // computed last.
        const quint16 crc = crc16(body);
        body.append(static_cast<char>(crc >> 8));
        body.append(static_cast<char>(crc & 0xFF));
        out += body;
    }

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

QVector<qint16> readPcm(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Samples are read low byte first and an odd final byte is dropped. A file that cannot be
    // opened gives the same empty result as an empty one.
    QVector<qint16> out(bytes.size() / 2);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = static_cast<qint16>(static_cast<quint8>(bytes[2 * i]) |
                                     (static_cast<quint8>(bytes[2 * i + 1]) << 8));
    return out;
}

double levelDb(const QVector<qint16>& pcm, qsizetype from, qsizetype to) {
    double sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += (double(pcm[i]) / 32768.0) * (double(pcm[i]) / 32768.0);
    const double rms = std::sqrt(sum / double(std::max<qsizetype>(1, to - from)));
    // The floor keeps the logarithm finite: silence or an empty range gives -240 dB. A sine of
    // amplitude 0.5 over whole periods gives about -9. The range must lie inside pcm.
    return 20 * std::log10(std::max(rms, 1e-12));
}

std::optional<qsizetype> findRun(const QVector<qint16>& pcm, const QVector<qint16>& expected,
                                 qsizetype from, qsizetype within) {
    // The last start tried is from + within, or earlier if the run would pass the end. When
    // expected is longer than pcm this is negative and nothing is found.
    const qsizetype last = std::min(from + within, pcm.size() - expected.size());
    for (qsizetype at = std::max<qsizetype>(0, from); at <= last; ++at) {
        bool same = true;
        // Samples may differ by up to 2, and the first mismatch ends the comparison at this
        // position.
        for (qsizetype i = 0; i < expected.size() && same; ++i)
            same = std::abs(int(pcm[at + i]) - int(expected[i])) <= 2;
        if (same)
            return at;
    }
    return std::nullopt;
}
