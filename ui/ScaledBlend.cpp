#include "ui/ScaledBlend.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#define VANTORY_BLEND_AVX2 1
#endif

namespace vantory {

namespace {

// x times a (0 to 255) divided by 255, rounded, two channels at a time: Qt's own rounding, so
// that what this blends matches what Qt would have.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// Filter weights are in 64ths: fine enough that no step between two neighbours shows (Qt's own
// fast filter uses 16ths), and small enough that a channel times either weight fits a signed
// byte's product, which lets the processor mix two pixels' channels in one multiply-add.
constexpr int weightBits = 6;
constexpr std::uint32_t weightOne = 1u << weightBits;

// a and b mixed, with weight (0 to weightOne - 1) on b. Premultiplied stays premultiplied: no
// colour channel can round above its alpha.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t rest = weightOne - weight;
    const std::uint32_t rb =
        (((a & 0xff00ffu) * rest + (b & 0xff00ffu) * weight) >> weightBits) & 0xff00ffu;
    const std::uint32_t ag =
        ((((a >> 8) & 0xff00ffu) * rest + ((b >> 8) & 0xff00ffu) * weight) << (8 - weightBits)) &
        0xff00ff00u;
    return rb | ag;
}

// source (premultiplied, already at the painter's opacity) over destination.
inline std::uint32_t over(std::uint32_t source, std::uint32_t destination) {
    return source + byteMul(destination, 255 - (source >> 24));
}

void mixRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int n,
             std::uint32_t weight) {
    for (int i = 0; i < n; ++i)
        out[i] = mix(a[i], b[i], weight);
}

// Each output pixel mixes row[at[i]] and row[at[i] + 1] with its own weight on the second, is
// taken to opacity (0 to 255) and blended over out[i].
void blendAcross(const std::uint32_t* row, const int* at, const std::uint32_t* weight,
                 std::uint32_t* out, int n, std::uint32_t opacity) {
    for (int i = 0; i < n; ++i) {
        std::uint32_t s = mix(row[at[i]], row[at[i] + 1], weight[i]);
        if (opacity != 255) s = byteMul(s, opacity);
        if (s) out[i] = over(s, out[i]);
    }
}

// A row is read up to this many pixels past the first tap of a block of eight outputs.
constexpr int readPast = 16;

#ifdef VANTORY_BLEND_AVX2
// Eight pixels at a time where the processor has AVX2 (the build targets any x86-64). Channels
// go into 16-bit lanes, where a channel times a filter weight or an alpha (at most 0xfe01) fits.
#define VANTORY_AVX2 __attribute__((target("avx2")))

// Eight pixels of a mixed with eight of b. The weights, in the 16-bit lanes of the channels that
// unpacking takes low (pixels 0, 1 | 4, 5) and high (2, 3 | 6, 7): weight << 8 | (weightOne -
// weight), the two factors of one multiply-add over a channel of a and the same channel of b.
VANTORY_AVX2 inline __m256i mix8(__m256i a, __m256i b, __m256i weightsLo, __m256i weightsHi) {
    const __m256i lo =
        _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), weightsLo), weightBits);
    const __m256i hi =
        _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), weightsHi), weightBits);
    return _mm256_packus_epi16(lo, hi);
}

// A weight as mix8 takes it, in one 16-bit lane.
inline std::uint32_t factors(std::uint32_t weight) {
    return weight << 8 | (weightOne - weight);
}

// Channels (16-bit lanes) times factors (16-bit lanes, 0 to 255) divided by 255 as byteMul does.
VANTORY_AVX2 inline __m256i byteMul16(__m256i channels, __m256i factors) {
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(channels, factors), _mm256_set1_epi16(0x80));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// The fourth 16-bit lane of each pixel in all four of its lanes.
VANTORY_AVX2 inline __m256i spread(__m256i v) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xff), 0xff);
}

// Eight premultiplied pixels at opacity (0 to 255, broadcast) blended over eight.
VANTORY_AVX2 inline __m256i over8(__m256i source, __m256i destination, __m256i opacity,
                                  bool faded) {
    const __m256i zero = _mm256_setzero_si256();
    if (faded) {
        source = _mm256_packus_epi16(byteMul16(_mm256_unpacklo_epi8(source, zero), opacity),
                                     byteMul16(_mm256_unpackhi_epi8(source, zero), opacity));
    }
    // 255 - alpha in every lane of its pixel: the complement's alpha, spread over the pixel.
    const __m256i complement = _mm256_xor_si256(source, _mm256_set1_epi32(-1));
    const __m256i restLo = spread(_mm256_unpacklo_epi8(complement, zero));
    const __m256i restHi = spread(_mm256_unpackhi_epi8(complement, zero));
    const __m256i kept =
        _mm256_packus_epi16(byteMul16(_mm256_unpacklo_epi8(destination, zero), restLo),
                            byteMul16(_mm256_unpackhi_epi8(destination, zero), restHi));
    return _mm256_add_epi8(source, kept);
}

VANTORY_AVX2 void mixRowsAvx2(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out,
                              int n, std::uint32_t weight) {
    const __m256i w = _mm256_set1_epi16(short(factors(weight)));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mix8(pa, pb, w, w));
    }
    mixRows(a + i, b + i, out + i, n - i, weight);
}

// Pixel k (0 to 15) of low and high taken together, for each of eight k.
VANTORY_AVX2 inline __m256i pick16(__m256i low, __m256i high, __m256i k) {
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, k),
                              _mm256_permutevar8x32_epi32(high, k),
                              _mm256_cmpgt_epi32(k, _mm256_set1_epi32(7)));
}

VANTORY_AVX2 void blendAcrossAvx2(const std::uint32_t* row, const int* at,
                                  const std::uint32_t* weight, std::uint32_t* out, int n,
                                  std::uint32_t opacity) {
    const __m256i alpha = _mm256_set1_epi16(short(opacity));
    const bool faded = opacity != 255;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const int base = at[i];
        // Shrunk by no more than half, eight outputs sample within sixteen pixels: two loads
        // and a pick among them, cheaper than gathering pixel by pixel.
        if (at[i + 7] + 1 - base >= readPast) {
            blendAcross(row, at + i, weight + i, out + i, 8, opacity);
            continue;
        }
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + base));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + base + 8));
        const __m256i k = _mm256_sub_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i)), _mm256_set1_epi32(base));
        const __m256i pa = pick16(low, high, k);
        const __m256i pb = pick16(low, high, _mm256_add_epi32(k, _mm256_set1_epi32(1)));
        // Each pixel's factors in both halves of its 32 bits, then in the four channel lanes of
        // the pixels unpacking takes low and high.
        __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + i));
        w = _mm256_or_si256(_mm256_slli_epi32(w, 8),
                            _mm256_sub_epi32(_mm256_set1_epi32(weightOne), w));
        w = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
        const __m256i source =
            mix8(pa, pb, _mm256_unpacklo_epi32(w, w), _mm256_unpackhi_epi32(w, w));
        if (_mm256_testz_si256(source, source)) continue;
        auto* o = reinterpret_cast<__m256i*>(out + i);
        _mm256_storeu_si256(o, over8(source, _mm256_loadu_si256(o), alpha, faded));
    }
    blendAcross(row, at + i, weight + i, out + i, n - i, opacity);
}

// Set while constructors run: the processor's features are read first.
const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

void mixRowsFast(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int n,
                 std::uint32_t weight) {
#ifdef VANTORY_BLEND_AVX2
    if (hasAvx2) return mixRowsAvx2(a, b, out, n, weight);
#endif
    mixRows(a, b, out, n, weight);
}

void blendAcrossFast(const std::uint32_t* row, const int* at, const std::uint32_t* weight,
                     std::uint32_t* out, int n, std::uint32_t opacity) {
#ifdef VANTORY_BLEND_AVX2
    if (hasAvx2) return blendAcrossAvx2(row, at, weight, out, n, opacity);
#endif
    blendAcross(row, at, weight, out, n, opacity);
}

// Where the device pixels first to first + count - 1 sample along one axis: the source index
// before each pixel's centre and the weight (0 to weightOne - 1) of the one after it. Both rise
// along the axis. origin: the device coordinate of the source's edge.
struct Taps {
    std::vector<int> index;
    std::vector<std::uint32_t> weight;
    void find(int first, int count, double origin, double factor) {
        index.resize(std::size_t(count));
        weight.resize(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const double u = (first + i + 0.5 - origin) / factor - 0.5;
            int c = int(std::floor(u));
            int f = int(std::lround((u - c) * weightOne));
            if (f == int(weightOne)) {
                ++c;
                f = 0;
            }
            index[std::size_t(i)] = c;
            weight[std::size_t(i)] = std::uint32_t(f);
        }
    }
};

// Kept from call to call on each thread: a growth frame calls many times, with the same sizes.
struct Scratch {
    Taps across, down;
    std::vector<std::uint32_t> blended;
    std::vector<std::uint32_t> clear;
};

// Fills area (device pixels of target) from source placed at origin and scaled by factor.
void blendArea(QImage& target, const QRect& area, const QImage& source, const PaintedRows* spans,
               QPointF origin, double factor, std::uint32_t opacity, Scratch& s) {
    const int sw = source.width(), sh = source.height();
    s.across.find(area.x(), area.width(), origin.x(), factor);
    s.down.find(area.y(), area.height(), origin.y(), factor);
    // One source row or two mixed down, with a clear column on either side of what is read, so
    // that the taps of the outermost columns read clear: index -1 is at 0.
    s.blended.assign(std::size_t(sw + 2 + readPast), 0u);
    std::uint32_t* const row = s.blended.data() + 1;
    s.clear.assign(std::size_t(sw), 0u);
    auto line = [&](int r) {
        return r < 0 || r >= sh ? s.clear.data()
                                : reinterpret_cast<const std::uint32_t*>(source.constScanLine(r));
    };
    auto span = [&](int r) -> std::pair<int, int> {
        if (r < 0 || r >= sh) return {sw, -1};
        if (!spans) return {0, sw - 1};
        return {std::max(0, (*spans)[std::size_t(r)].first),
                std::min(sw - 1, (*spans)[std::size_t(r)].second)};
    };
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const auto& index = s.across.index;
    for (int y = 0; y < area.height(); ++y) {
        const int r = s.down.index[std::size_t(y)];
        const std::uint32_t weight = s.down.weight[std::size_t(y)];
        const auto [topFirst, topLast] = span(r);
        const auto [bottomFirst, bottomLast] = weight ? span(r + 1) : std::pair{sw, -1};
        const int first = std::min(topFirst, bottomFirst);
        const int last = std::max(topLast, bottomLast);
        if (first > last) continue;
        // The device columns that reach a painted pixel: those sampling from first - 1 to last.
        const int from =
            int(std::lower_bound(index.begin(), index.end(), first - 1) - index.begin());
        const int to = int(std::upper_bound(index.begin(), index.end(), last) - index.begin());
        if (from >= to) continue;
        if (weight == 0)
            std::copy(line(r) + first, line(r) + last + 1, row + first);
        else
            mixRowsFast(line(r) + first, line(r + 1) + first, row + first, last - first + 1,
                        weight);
        row[first - 1] = row[last + 1] = 0u;
        auto* out = reinterpret_cast<std::uint32_t*>(bits + (area.y() + y) * stride) + area.x();
        blendAcrossFast(row, index.data() + from, s.across.weight.data() + from, out + from,
                        to - from, opacity);
    }
}

} // namespace

bool blendScaled(QPainter& p, QPointF at, const QImage& image, const PaintedRows* rows) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto& target = *static_cast<QImage*>(device);
    // Written in place: the painter writes into the same pixels, so a shared image (which
    // writing would copy first) is left to Qt.
    if (!target.isDetached() || (target.format() != QImage::Format_ARGB32_Premultiplied &&
                                 target.format() != QImage::Format_RGB32))
        return false;
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    const QTransform d = p.deviceTransform();
    if (d.type() > QTransform::TxScale || d.m11() <= 0 || !qFuzzyCompare(d.m11(), d.m22()))
        return false;
    if (rows && int(rows->size()) != image.height()) rows = nullptr;

    const double factor = d.m11() / image.devicePixelRatio();
    const QPointF origin = d.map(at);
    const QRect covered(QPoint(int(std::floor(origin.x())), int(std::floor(origin.y()))),
                        QPoint(int(std::ceil(origin.x() + image.width() * factor)) - 1,
                               int(std::ceil(origin.y() + image.height() * factor)) - 1));
    QRegion clip(covered & target.rect());
    if (p.hasClipping()) {
        // A clip of one rectangle, as the views set for each rectangle they repaint, is exact
        // in device pixels; anything else goes to Qt.
        if (p.clipRegion().rectCount() != 1) return false;
        const QRectF r = d.mapRect(p.clipBoundingRect());
        clip &= QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                      QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1));
    }
    // What the painter was begun for (a widget's repainted area), in device pixels.
    if (const QRegion system = engine->systemClip(); !system.isEmpty()) clip &= system;
    const auto opacity = std::uint32_t(std::clamp(std::lround(p.opacity() * 255), 0L, 255L));
    if (clip.isEmpty() || opacity == 0) return true;
    thread_local Scratch scratch;
    for (const QRect& area : clip)
        blendArea(target, area, image, rows, origin, factor, opacity, scratch);
    return true;
}

} // namespace vantory
