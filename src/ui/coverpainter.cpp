#include "coverpainter.h"

#include <QCache>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct Pair {
    QRgb dark;
    QRgb light;
};
constexpr std::array<Pair, 6> kPalette = {{
    {0xFF322B64, 0xFFB69FED},
    {0xFF264239, 0xFFA8DBAA},
    {0xFF65352E, 0xFFEE9A79},
    {0xFF26344D, 0xFF8BBCE8},
    {0xFF5B355C, 0xFFE4A0D5},
    {0xFF454630, 0xFFDADD9C},
}};

constexpr QRgb kGradientEnd = 0xFF15151D;
constexpr QRgb kGrooveEnd = 0xFF201D29;
constexpr QRgb kLabelCentre = 0xFFF0D2FF;
constexpr QRgb kSpindleHole = 0xFF25202E;

constexpr int kDots = 45;
constexpr double kDotRadius = 0.6;
constexpr double kDiscTilt = -0.45;
constexpr double kDiscSquash = 0.82;
// Above this blur width in pixels the glow is drawn scaled up.
constexpr double kGlowSigmaPixels = 12.0;

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

QPen outline(const QColor& colour, double width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// ---- The glow under the disc: a circle blurred by a true Gaussian.

// The two passes of a separable Gaussian over a single channel of `side`
// by `side` values, beyond whose edges everything is 0. Each output line is
// a sum of whole input lines scaled by the kernel, so the inner loops run
// along memory and the compiler vectorises them.
void blurRows(const std::vector<float>& in, std::vector<float>& out, int side,
              const std::vector<float>& kernel) {
    const int radius = int(kernel.size() / 2);
    std::fill(out.begin(), out.end(), 0.0f);
    for (int y = 0; y < side; ++y) {
        const float* row = in.data() + std::size_t(y) * std::size_t(side);
        float* dest = out.data() + std::size_t(y) * std::size_t(side);
        for (int k = -radius; k <= radius; ++k) {
            // dest[x] += w * row[x + k] for every x with 0 <= x + k < side.
            const float w = kernel[std::size_t(k + radius)];
            const int from = std::max(0, -k);
            const int to = std::min(side, side - k);
            for (int x = from; x < to; ++x)
                dest[x] += w * row[x + k];
        }
    }
}

void blurColumns(const std::vector<float>& in, std::vector<float>& out, int side,
                 const std::vector<float>& kernel) {
    const int radius = int(kernel.size() / 2);
    std::fill(out.begin(), out.end(), 0.0f);
    for (int y = 0; y < side; ++y) {
        float* dest = out.data() + std::size_t(y) * std::size_t(side);
        for (int k = std::max(-radius, -y); k <= std::min(radius, side - 1 - y); ++k) {
            const float w = kernel[std::size_t(k + radius)];
            const float* row = in.data() + std::size_t(y + k) * std::size_t(side);
            for (int x = 0; x < side; ++x)
                dest[x] += w * row[x];
        }
    }
}

// The glow at `pixelsPerUnit` device pixels per logical pixel: a square
// image centred on the disc, covering the circle and three sigmas of blur.
QImage renderGlow(const QColor& light, double e, double pixelsPerUnit) {
    const double radius = 0.37 * e * pixelsPerUnit;
    const double sigma = 0.08 * e * pixelsPerUnit;
    const int reach = int(std::ceil(3 * sigma));
    const int side = 2 * (int(std::ceil(radius)) + reach) + 2;

    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    }

    std::vector<float> kernel(std::size_t(2 * reach + 1));
    float total = 0;
    for (int i = -reach; i <= reach; ++i) {
        const float w = sigma > 0 ? float(std::exp(-(i * i) / (2 * sigma * sigma))) : 1.0f;
        kernel[std::size_t(i + reach)] = w;
        total += w;
    }
    for (float& w : kernel)
        w /= total;

    std::vector<float> a(std::size_t(side) * std::size_t(side));
    std::vector<float> b(a.size());
    for (int y = 0; y < side; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < side; ++x)
            a[std::size_t(y) * std::size_t(side) + std::size_t(x)] = line[x] / 255.0f;
    }
    blurRows(a, b, side, kernel);
    blurColumns(b, a, side, kernel);

    // Premultiplied light at alpha 0.18 times the blurred coverage.
    QImage glow(side, side, QImage::Format_ARGB32_Premultiplied);
    const double r = light.redF(), g = light.greenF(), bl = light.blueF();
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double alpha =
                0.18 * std::clamp(double(a[std::size_t(y) * std::size_t(side) + std::size_t(x)]),
                                  0.0, 1.0);
            line[x] = qRgba(int(std::lround(r * alpha * 255)), int(std::lround(g * alpha * 255)),
                            int(std::lround(bl * alpha * 255)), int(std::lround(alpha * 255)));
        }
    }
    return glow;
}

// Glows depend on the light colour and the size only, and covers repeat
// both, so each is blurred once.
QImage cachedGlow(int paletteIndex, const QColor& light, double e, double pixelsPerUnit) {
    static QMutex mutex;
    // Cost in pixels: room for a few hundred row-sized glows or a few heroes.
    static QCache<QString, QImage> cache(8 * 1024 * 1024);
    const QString key = QStringLiteral("%1/%2/%3").arg(paletteIndex).arg(e).arg(pixelsPerUnit);
    QMutexLocker lock(&mutex);
    if (const QImage* hit = cache.object(key))
        return *hit;
    QImage glow = renderGlow(light, e, pixelsPerUnit);
    const qsizetype cost = qsizetype(glow.width()) * glow.height();
    cache.insert(key, new QImage(glow), cost);
    return glow;
}

} // namespace

int CoverPainter::wrap(long long value, int n) {
    const long long r = value % n;
    return int(r < 0 ? r + n : r);
}

std::pair<QColor, QColor> CoverPainter::palette(int seed) {
    const Pair& pair = kPalette[std::size_t(wrap(seed, 6))];
    return {QColor::fromRgba(pair.dark), QColor::fromRgba(pair.light)};
}

QPointF CoverPainter::dot(int seed, int i, double w, double h) {
    return {wrap(seed + 73LL * i, 101) / 101.0 * w, wrap(seed + 29LL * i, 103) / 103.0 * h};
}

QColor CoverPainter::lerp(const QColor& a, const QColor& b, double t) {
    const auto mix = [t](float x, float y) { return std::clamp(x + (y - x) * t, 0.0, 1.0); };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

void CoverPainter::paint(QPainter& p, double w, double h) const {
    if (!(w > 0 && h > 0))
        return;
    const double e = std::min(w, h);
    const auto [dark, light] = palette(m_seed);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    if (!m_hero) {
        QLinearGradient background(0, 0, w, h);
        background.setColorAt(0, dark);
        background.setColorAt(1, QColor::fromRgba(kGradientEnd));
        p.fillRect(QRectF(0, 0, w, h), background);
    }

    const Motif shown = m_hero ? Motif::Disc : motif(m_seed);
    p.setBrush(Qt::NoBrush);
    if (shown == Motif::Rings) {
        for (int g = 8; g >= 0; --g) {
            const QPointF centre(w / 2 + std::sin(0.55 * g) * e * 0.12,
                                 h / 2 + std::cos(0.6 * g) * e * 0.09);
            const double radius = (0.032 * g + 0.1) * e;
            p.setPen(outline(lerp(light, dark, g / 9.0), 0.035 * e));
            p.drawEllipse(centre, radius, radius);
        }
    } else if (shown == Motif::Squares) {
        p.save();
        p.translate(w / 2, h / 2);
        p.rotate(45.0);
        for (int i = 0; i <= 8; ++i) {
            const double s = (0.031 * i + 0.08) * e;
            p.setPen(outline(lerp(light, dark, i / 11.0), 0.013 * e));
            p.drawRoundedRect(QRectF(-s, -s, 2 * s, 2 * s), 0.03 * e, 0.03 * e);
        }
        p.restore();
    } else {
        paintDisc(p, w, h, e, dark, light);
    }

    if (!m_hero) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::white, 0.08));
        for (int i = 0; i < kDots; ++i)
            p.drawEllipse(dot(m_seed, i, w, h), kDotRadius, kDotRadius);
    }
    p.restore();
}

void CoverPainter::paintDisc(QPainter& p, double w, double h, double e, const QColor& dark,
                             const QColor& light) const {
    // The glow's pixels follow the density the cover lands on, up to the
    // point where the blur is wide enough that more pixels add nothing but
    // work: a smooth image scales up without visible loss. A large cover's
    // glow is so made with fewer pixels than the cover has (a hero's with
    // half as many each way).
    const double density = std::max(1.0, std::sqrt(std::abs(p.deviceTransform().determinant())));
    const double pixelsPerUnit = std::min(density, kGlowSigmaPixels / (0.08 * e));

    p.save();
    p.translate(w / 2, h / 2);
    p.rotate(qRadiansToDegrees(kDiscTilt));
    p.scale(1, kDiscSquash);

    // Blurred in the disc's own system, then tilted and squashed with it.
    const QImage glow = cachedGlow(wrap(m_seed, 6), light, e, pixelsPerUnit);
    const double half = glow.width() / pixelsPerUnit / 2;
    p.drawImage(QRectF(-half, -half, 2 * half, 2 * half), glow);

    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 18; ++i) {
        const double radius = (0.012 * i + 0.14) * e;
        const double width = i % 4 == 0 ? 2.0 : 0.7;
        p.setPen(
            outline(withAlpha(lerp(light, QColor::fromRgba(kGrooveEnd), i / 24.0), 0.8), width));
        p.drawEllipse(QPointF(0, 0), radius, radius);
    }

    const double m = 0.13 * e;
    QRadialGradient label(QPointF(0, 0), m);
    label.setColorAt(0, QColor::fromRgba(kLabelCentre));
    label.setColorAt(0.5, light);
    label.setColorAt(1, dark);
    p.setPen(Qt::NoPen);
    p.setBrush(label);
    p.drawEllipse(QPointF(0, 0), m, m);

    p.setBrush(QColor::fromRgba(kSpindleHole));
    p.drawEllipse(QPointF(0, 0), 0.025 * e, 0.025 * e);
    p.restore();
}
