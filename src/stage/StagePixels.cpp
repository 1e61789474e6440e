#include "stage/StagePixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_STAGE_SSE2 1
#else
#define VELMORA_STAGE_SSE2 0
#endif

// Pixels are native 0xAARRGGBB words. Every blend weight w runs from 0 to 256, so a channel times
// (256 - w) plus another times w stays below 2^16: the vector code works in 16-bit lanes.

namespace velmora
{

namespace
{
    constexpr juce::uint32 opaque = 0xff000000u;

    inline juce::uint32 lerpPixel (juce::uint32 from, juce::uint32 to, juce::uint32 w)
    {
        const auto rb = (((from & 0x00ff00ffu) * (256u - w) + (to & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
        const auto g = (((from & 0x0000ff00u) * (256u - w) + (to & 0x0000ff00u) * w) >> 8) & 0x0000ff00u;
        return opaque | rb | g;
    }

    juce::uint32* pixelRow (const juce::Image::BitmapData& frame, int y)
    {
        return reinterpret_cast<juce::uint32*> (frame.getLinePointer (y));
    }

    // A mask value 0..255 as a weight 0..256, so that a full mask blends all the way.
    inline juce::uint32 weightOf (juce::uint32 mask) { return mask + (mask >> 7); }

    // The blend strength for an alpha 0..1, kept below 256 so that weight x strength fits 16 bits.
    inline juce::uint32 strengthOf (float alpha)
    {
        return (juce::uint32) std::lround (std::clamp (alpha, 0.0f, 1.0f) * 255.0f);
    }

#if VELMORA_STAGE_SSE2
    // Eight mask bytes as eight 16-bit weights 0..256.
    inline __m128i weightLanes (const juce::uint8* mask)
    {
        const auto m =
            _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (mask)), _mm_setzero_si128());
        return _mm_add_epi16 (m, _mm_srli_epi16 (m, 7));
    }

    // Weights of two pixels, each repeated over its four channels.
    inline __m128i pairOfWeights (juce::uint32 first, juce::uint32 second)
    {
        return _mm_set_epi16 ((short) second, (short) second, (short) second, (short) second, (short) first,
                              (short) first, (short) first, (short) first);
    }

    // Lanes 0..3 or 4..7 of eight weights, each repeated over the four channels of its pixel, two
    // pixels per register.
    inline void spreadWeights (__m128i w, __m128i& first, __m128i& second)
    {
        const auto pairs = _mm_unpacklo_epi16 (w, w);
        first = _mm_unpacklo_epi32 (pairs, pairs);
        second = _mm_unpackhi_epi32 (pairs, pairs);
    }

    // (from * (256 - w) + to * w) >> 8 on eight 16-bit channels.
    inline __m128i lerpLanes (__m128i from, __m128i to, __m128i w)
    {
        const auto full = _mm_set1_epi16 (256);
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (from, _mm_sub_epi16 (full, w)), _mm_mullo_epi16 (to, w)),
                               8);
    }

    // Blends four pixels at p towards `to` by the weights of two lane groups.
    inline void blendFour (juce::uint32* p, __m128i to, __m128i w01, __m128i w23)
    {
        const auto zero = _mm_setzero_si128();
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        const auto lo = lerpLanes (_mm_unpacklo_epi8 (d, zero), to, w01);
        const auto hi = lerpLanes (_mm_unpackhi_epi8 (d, zero), to, w23);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), _mm_packus_epi16 (lo, hi));
    }

    // Four pixels at p times keep / 256 (lane groups as for blendFour), staying opaque.
    inline void darkenFour (juce::uint32* p, __m128i keep01, __m128i keep23)
    {
        const auto zero = _mm_setzero_si128();
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        const auto lo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (d, zero), keep01), 8);
        const auto hi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (d, zero), keep23), 8);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p),
                          _mm_or_si128 (_mm_packus_epi16 (lo, hi), _mm_set1_epi32 ((int) opaque)));
    }

    // Lays the premultiplied colour lanes `colour` (two pixels' worth), each pixel's scaled by its
    // weight in `w` (0..256, spread over its lanes), over the two pixels in `d`.
    inline __m128i coatTwo (__m128i d, __m128i colour, __m128i w)
    {
        const auto top = _mm_srli_epi16 (_mm_mullo_epi16 (colour, w), 8);
        const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (top, 0xff), 0xff);
        const auto keep = _mm_sub_epi16 (_mm_set1_epi16 (256), alpha);
        return _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (d, keep), 8), top);
    }
#endif
    // A premultiplied colour at some coverage, ready to lay over many pixels: its red-blue and
    // alpha-green halves already scaled, and what is left of the pixel below.
    struct Coat
    {
        juce::uint32 rb, ag, keep;

        Coat (juce::uint32 colour, juce::uint32 coverage)
            : rb ((((colour & 0x00ff00ffu) * coverage) >> 8) & 0x00ff00ffu),
              ag (((((colour >> 8) & 0x00ff00ffu) * coverage) >> 8) & 0x00ff00ffu),
              keep (256u - (ag >> 16))
        {
        }

        juce::uint32 over (juce::uint32 dst) const
        {
            const auto drb = (((dst & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu;
            const auto dag = ((((dst >> 8) & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu;
            return (rb + drb) | ((ag + dag) << 8);
        }
    };

    // The callback EdgeTable::iterate drives, one run of pixels at a time, for every copy.
    struct TableFill
    {
        static constexpr int maxCopies = 4;

        struct Placement
        {
            juce::Point<int> origin;
            juce::uint32 colour; // premultiplied
            bool solid;
            juce::uint32* line;
        };

        const juce::Image::BitmapData& frame;
        std::array<Placement, maxCopies> placements {};
        int count = 0;

        void setEdgeTableYPos (int y)
        {
            for (int i = 0; i < count; ++i)
            {
                auto& p = placements[(size_t) i];
                const auto row = y - p.origin.y;
                p.line = row >= 0 && row < frame.height ? pixelRow (frame, row) : nullptr;
            }
        }

        // Most calls are single pixels along the outline.
        void handleEdgeTablePixel (int x, int level)
        {
            const auto weight = weightOf ((juce::uint32) level);

            for (int i = 0; i < count; ++i)
            {
                const auto& p = placements[(size_t) i];
                const auto at = x - p.origin.x;
                if (p.line != nullptr && at >= 0 && at < frame.width)
                    p.line[at] = Coat (p.colour, weight).over (p.line[at]);
            }
        }

        void handleEdgeTablePixelFull (int x) { handleEdgeTableLine (x, 1, 255); }

        void handleEdgeTableLine (int x, int width, int level)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto& p = placements[(size_t) i];
                if (p.line == nullptr)
                    continue;

                const auto from = std::max (x - p.origin.x, 0);
                const auto to = std::min (x - p.origin.x + width, frame.width);

                if (from >= to)
                    continue;

                if (p.solid && level >= 255)
                    std::fill (p.line + from, p.line + to, p.colour);
                else
                    blend (p.line + from, to - from, p.colour, level);
            }
        }

        static void blend (juce::uint32* pixel, int n, juce::uint32 colour, int level)
        {
            const Coat coat (colour, weightOf ((juce::uint32) level));

#if VELMORA_STAGE_SSE2
            if (n >= 4)
            {
                // Each 16-bit lane: channel * keep >> 8, plus the coat's channel.
                const auto zero = _mm_setzero_si128();
                const auto keep = _mm_set1_epi16 ((short) coat.keep);
                const auto top = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) (coat.rb | (coat.ag << 8))), zero);

                for (; n >= 4; n -= 4, pixel += 4)
                {
                    const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixel));
                    const auto lo =
                        _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (d, zero), keep), 8), top);
                    const auto hi =
                        _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (d, zero), keep), 8), top);
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (pixel), _mm_packus_epi16 (lo, hi));
                }
            }
#endif

            for (; n > 0; --n, ++pixel)
                *pixel = coat.over (*pixel);
        }
    };

    class OpaqueView : public juce::ImagePixelData
    {
    public:
        explicit OpaqueView (const juce::Image& argb)
            : ImagePixelData (juce::Image::RGB, argb.getWidth(), argb.getHeight()), source (argb)
        {
        }

        std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
        {
            return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
        }

        Ptr clone() override { return *new OpaqueView (source.createCopy()); }

        std::unique_ptr<juce::ImageType> createType() const override
        {
            return std::make_unique<juce::SoftwareImageType>();
        }

        void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                                   juce::Image::BitmapData::ReadWriteMode mode) override
        {
            // PixelRGB is laid out as the first three bytes of PixelARGB, so the ARGB rows read as RGB
            // with a four-byte stride.
            source.getPixelData()->initialiseBitmapData (bitmap, x, y, mode);
            bitmap.pixelFormat = juce::Image::RGB;
        }

    private:
        juce::Image source;
    };
} // namespace

void copyPixels (const juce::Image::BitmapData& frame, const juce::Image::BitmapData& source)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && source.pixelFormat == juce::Image::ARGB);

    const auto bytes = (size_t) std::min (frame.width, source.width) * 4;
    for (int row = 0; row < std::min (frame.height, source.height); ++row)
        std::memcpy (frame.getLinePointer (row), source.getLinePointer (row), bytes);
}

void fillTable (const juce::Image::BitmapData& frame, const juce::EdgeTable& table,
                std::initializer_list<TableCopy> copies)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && frame.pixelStride == 4);
    jassert (copies.size() <= (size_t) TableFill::maxCopies);

    TableFill fill { frame };
    for (const auto& copy : copies)
        if (fill.count < TableFill::maxCopies)
            fill.placements[(size_t) fill.count++] = { copy.origin, copy.colour.getPixelARGB().getNativeARGB(),
                                                       copy.colour.isOpaque(), nullptr };
    table.iterate (fill);
}

void fillTableFading (const juce::Image::BitmapData& frame, const juce::EdgeTable& table, juce::Point<int> origin,
                      juce::Colour colour, juce::Point<float> from, juce::Point<float> to)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && frame.pixelStride == 4);

    // t runs from 0 at `from` to 1 at `to` along the line between them, measured at pixel centres.
    const auto axis = to - from;
    const auto lengthSquared = axis.getDistanceSquaredFromOrigin();
    if (lengthSquared <= 0.0f)
        return;

    struct FadingFill
    {
        const juce::Image::BitmapData& frame;
        juce::Point<int> origin;
        juce::uint32 colour; // premultiplied
        juce::Point<float> from, step; // step: axis / |axis|^2, the change of t per pixel in x and y
        juce::uint32* line = nullptr;
        float rowT = 0.0f;

        void setEdgeTableYPos (int y)
        {
            const auto row = y - origin.y;
            line = row >= 0 && row < frame.height ? pixelRow (frame, row) : nullptr;
            rowT = ((float) row + 0.5f - from.y) * step.y - from.x * step.x;
        }

        void handleEdgeTablePixel (int x, int level) { handleEdgeTableLine (x, 1, level); }
        void handleEdgeTablePixelFull (int x) { handleEdgeTableLine (x, 1, 255); }

        void handleEdgeTableLine (int x, int width, int level)
        {
            if (line == nullptr)
                return;

            const auto begin = std::max (x - origin.x, 0);
            const auto end = std::min (x - origin.x + width, frame.width);
            const auto cover = (float) weightOf ((juce::uint32) level);
            const auto weight = [&] (float t) { return (juce::uint32) (cover * (1.0f - std::clamp (t, 0.0f, 1.0f))); };
            auto t = rowT + ((float) begin + 0.5f) * step.x;
            auto i = begin;

#if VELMORA_STAGE_SSE2
            const auto zero = _mm_setzero_si128();
            const auto lanes = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour), zero);
            for (; i + 4 <= end; i += 4, t += 4.0f * step.x)
            {
                auto* p = line + i;
                const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
                const auto lo =
                    coatTwo (_mm_unpacklo_epi8 (d, zero), lanes, pairOfWeights (weight (t), weight (t + step.x)));
                const auto hi = coatTwo (_mm_unpackhi_epi8 (d, zero), lanes,
                                         pairOfWeights (weight (t + 2.0f * step.x), weight (t + 3.0f * step.x)));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), _mm_packus_epi16 (lo, hi));
            }
#endif

            for (; i < end; ++i, t += step.x)
                line[i] = Coat (colour, weight (t)).over (line[i]);
        }
    };

    FadingFill fill { frame, origin, colour.getPixelARGB().getNativeARGB(), from, axis / lengthSquared };
    table.iterate (fill);
}

void fillRectangle (const juce::Image::BitmapData& frame, juce::Rectangle<float> area, juce::Colour colour)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && frame.pixelStride == 4);

    area = area.getIntersection ({ (float) frame.width, (float) frame.height });
    if (area.isEmpty())
        return;

    const auto premultiplied = colour.getPixelARGB().getNativeARGB();
    const auto left = (int) area.getX(), right = (int) std::ceil (area.getRight());
    const auto top = (int) area.getY(), bottom = (int) std::ceil (area.getBottom());

    // How much of a pixel's span [i, i + 1) lies in [low, high).
    const auto overlap = [] (int i, float low, float high)
    { return std::min ((float) i + 1.0f, high) - std::max ((float) i, low); };

    const auto leftCover = overlap (left, area.getX(), area.getRight());
    const auto rightCover = overlap (right - 1, area.getX(), area.getRight());

    for (auto y = top; y < bottom; ++y)
    {
        auto* line = pixelRow (frame, y);
        const auto rowCover = overlap (y, area.getY(), area.getBottom()) * 256.0f;
        const Coat inside (premultiplied, (juce::uint32) rowCover);

        line[left] = Coat (premultiplied, (juce::uint32) (rowCover * leftCover)).over (line[left]);
        if (colour.isOpaque() && rowCover >= 256.0f)
            std::fill (line + left + 1, line + std::max (right - 1, left + 1), premultiplied);
        else
            for (auto x = left + 1; x < right - 1; ++x)
                line[x] = inside.over (line[x]);
        if (right - 1 > left)
            line[right - 1] = Coat (premultiplied, (juce::uint32) (rowCover * rightCover)).over (line[right - 1]);
    }
}

juce::Image opaqueView (const juce::Image& argb)
{
    jassert (argb.getFormat() == juce::Image::ARGB);

    // Not every platform lays the two formats out alike; there the image is drawn as it is.
    constexpr auto sameLayout = (int) juce::PixelARGB::indexR == (int) juce::PixelRGB::indexR
                                && (int) juce::PixelARGB::indexG == (int) juce::PixelRGB::indexG
                                && (int) juce::PixelARGB::indexB == (int) juce::PixelRGB::indexB;
    if constexpr (! sameLayout)
        return argb;

    return juce::Image (*new OpaqueView (argb));
}

void tintThroughMask (const juce::Image::BitmapData& frame, const juce::Image::BitmapData& mask, int x, int y,
                      juce::Colour colour, float alpha)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && frame.pixelStride == 4);
    jassert (mask.pixelFormat == juce::Image::SingleChannel && mask.pixelStride == 1);

    const auto strength = strengthOf (alpha);
    if (strength == 0)
        return;

    const auto target = colour.getARGB() | opaque;
    const auto left = std::max (x, 0);
    const auto right = std::min (x + mask.width, frame.width);
    const auto top = std::max (y, 0);
    const auto bottom = std::min (y + mask.height, frame.height);

#if VELMORA_STAGE_SSE2
    const auto to = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) target), _mm_setzero_si128());
    const auto strengthLanes = _mm_set1_epi16 ((short) strength);
#endif

    for (int row = top; row < bottom; ++row)
    {
        auto* out = pixelRow (frame, row) + left;
        const auto* m = mask.getLinePointer (row - y) + (left - x);
        const auto count = right - left;
        auto i = 0;

#if VELMORA_STAGE_SSE2
        for (; i + 8 <= count; i += 8)
        {
            const auto w = _mm_srli_epi16 (_mm_mullo_epi16 (weightLanes (m + i), strengthLanes), 8);
            __m128i w0, w1, w2, w3;
            spreadWeights (w, w0, w1);
            spreadWeights (_mm_unpackhi_epi64 (w, w), w2, w3);
            blendFour (out + i, to, w0, w1);
            blendFour (out + i + 4, to, w2, w3);
        }
#endif

        for (; i < count; ++i)
            out[i] = lerpPixel (out[i], target, (weightOf (m[i]) * strength) >> 8);
    }
}

void flashAndShade (const juce::Image::BitmapData& frame, const juce::Image::BitmapData& shade, float flash)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && frame.pixelStride == 4);
    jassert (shade.pixelFormat == juce::Image::SingleChannel && shade.pixelStride == 1);

    const auto towardsWhite = strengthOf (flash);
    const auto width = std::min (frame.width, shade.width);
    const auto height = std::min (frame.height, shade.height);

#if VELMORA_STAGE_SSE2
    const auto white = _mm_set1_epi16 (255);
    const auto flashWeight = _mm_set1_epi16 ((short) towardsWhite);
#endif

    for (int row = 0; row < height; ++row)
    {
        auto* out = pixelRow (frame, row);
        const auto* s = shade.getLinePointer (row);
        auto i = 0;

#if VELMORA_STAGE_SSE2
        for (; i + 8 <= width; i += 8)
        {
            __m128i keep0, keep1, keep2, keep3;
            const auto keep = _mm_sub_epi16 (_mm_set1_epi16 (256), weightLanes (s + i));
            spreadWeights (keep, keep0, keep1);
            spreadWeights (_mm_unpackhi_epi64 (keep, keep), keep2, keep3);

            if (towardsWhite > 0)
            {
                blendFour (out + i, white, flashWeight, flashWeight);
                blendFour (out + i + 4, white, flashWeight, flashWeight);
            }
            darkenFour (out + i, keep0, keep1);
            darkenFour (out + i + 4, keep2, keep3);
        }
#endif

        for (; i < width; ++i)
            out[i] = lerpPixel (lerpPixel (out[i], 0xffffffffu, towardsWhite), opaque, weightOf (s[i]));
    }
}

} // namespace velmora
