#include "stage/StagePixels.h"

#include "simd/PixelLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

// Each operation blends a row with one kernel: a struct whose run<Lanes> does whole groups of
// Lanes::count pixels in one of the forms of simd/PixelLanes.h, the one-pixel form being the plain
// reference. simd::runRow runs it in the widest form the processor allows, then in the narrower ones.

namespace velmora
{

namespace
{
    constexpr juce::uint32 opaque = 0xff000000u;
    constexpr int maxLayers = 4; // of a silhouette: the rims and the body

    juce::uint32* pixelRow (const juce::Image::BitmapData& frame, int y)
    {
        return reinterpret_cast<juce::uint32*> (frame.getLinePointer (y));
    }

    // The blend strength for an alpha 0..1, kept below 256 so that weight x strength fits 16 bits.
    inline std::uint16_t strengthOf (float alpha)
    {
        return (std::uint16_t) std::lround (std::clamp (alpha, 0.0f, 1.0f) * 255.0f);
    }

    // Blends each pixel towards `target` by its mask level times strength / 256.
    struct TintRow
    {
        juce::uint32* out;
        const juce::uint8* mask;
        juce::uint32 target;
        std::uint16_t strength;

        template <typename Lanes>
        VELMORA_ALWAYS_INLINE int run (int i, int count) const
        {
            const auto to = Lanes::colour (target);
            for (; i + Lanes::count <= count; i += Lanes::count)
            {
                const auto w = (simd::weightOf (Lanes::mask (mask + i)) * Lanes::splat (strength)) >> 8;
                simd::lerp (Lanes::load (out + i), to, w).store (out + i);
            }
            return i;
        }
    };

    // Blends each pixel towards white by flash / 256, then darkens it by its shade level.
    struct FlashAndShadeRow
    {
        juce::uint32* out;
        const juce::uint8* shade;
        std::uint16_t flash;

        template <typename Lanes>
        VELMORA_ALWAYS_INLINE int run (int i, int count) const
        {
            const auto white = Lanes::colour (0xffffffffu);
            const auto keepAlpha = Lanes::colour (opaque);
            for (; i + Lanes::count <= count; i += Lanes::count)
            {
                auto p = Lanes::load (out + i);
                if (flash > 0)
                    p = simd::lerp (p, white, Lanes::splat (flash));
                const auto keep = Lanes::splat (256) - simd::weightOf (Lanes::mask (shade + i));
                (((p * keep) >> 8) | keepAlpha).store (out + i);
            }
            return i;
        }
    };

    // Lays each layer's colour over the pixels through its coverage row, in order, the body last.
    // Groups no layer covers are skipped; where an opaque body covers a whole group, the group is
    // the body's colour, whatever lay there.
    struct SilhouetteRow
    {
        juce::uint32* out;
        const std::array<const juce::uint8*, maxLayers>& masks;
        const std::array<juce::uint32, maxLayers>& colours; // premultiplied
        int layers;
        bool bodySolid;

        template <typename Lanes>
        VELMORA_ALWAYS_INLINE int run (int i, int count) const
        {
            std::array<Lanes, maxLayers> colourLanes;
            for (int k = 0; k < layers; ++k)
                colourLanes[(size_t) k] = Lanes::colour (colours[(size_t) k]);
            const auto* body = masks[(size_t) layers - 1];

            for (; i + Lanes::count <= count; i += Lanes::count)
            {
                auto any = simd::maskBits<Lanes> (body + i);
                for (int k = 0; k < layers - 1; ++k)
                    any |= simd::maskBits<Lanes> (masks[(size_t) k] + i);
                if (any == 0)
                    continue;

                if (bodySolid && simd::maskBits<Lanes> (body + i) == std::numeric_limits<decltype (any)>::max())
                {
                    std::fill_n (out + i, Lanes::count, colours[(size_t) layers - 1]);
                    continue;
                }

                auto p = Lanes::load (out + i);
                for (int k = 0; k < layers; ++k)
                {
                    const auto w = simd::weightOf (Lanes::mask (masks[(size_t) k] + i));
                    p = simd::over (p, simd::scaled (colourLanes[(size_t) k], w));
                }
                p.store (out + i);
            }
            return i;
        }
    };

    // Lays `colour` over the pixels, its weight fading along the row from t on, t moving on by
    // `step` a pixel (see fading in simd/PixelLanes.h).
    struct FadingRow
    {
        juce::uint32* out;
        juce::uint32 colour; // premultiplied
        float& t;
        float step, cover;

        template <typename Lanes>
        VELMORA_ALWAYS_INLINE int run (int i, int count) const
        {
            const auto c = Lanes::colour (colour);
            for (; i + Lanes::count <= count; i += Lanes::count)
                simd::over (Lanes::load (out + i), simd::scaled (c, Lanes::fading (t, step, cover))).store (out + i);
            return i;
        }
    };

    // Lays the premultiplied `colour` at `weight` over the pixels.
    struct CoatRow
    {
        juce::uint32* out;
        juce::uint32 colour;
        std::uint16_t weight;

        template <typename Lanes>
        VELMORA_ALWAYS_INLINE int run (int i, int count) const
        {
            const auto top = simd::scaled (Lanes::colour (colour), Lanes::splat (weight));
            for (; i + Lanes::count <= count; i += Lanes::count)
                simd::over (Lanes::load (out + i), top).store (out + i);
            return i;
        }
    };

    // Lays the premultiplied pixels of `in` over those of `out`, skipping transparent stretches.
    struct LayOverRow
    {
        juce::uint32* out;
        const juce::uint32* in;

        template <typename Lanes>
        VELMORA_ALWAYS_INLINE int run (int i, int count) const
        {
            for (; i + Lanes::count <= count; i += Lanes::count)
                if (const auto top = Lanes::load (in + i); ! top.isClear())
                    simd::over (Lanes::load (out + i), top).store (out + i);
            return i;
        }
    };

    // Writes the coverage levels of a scan table into a single-channel buffer.
    struct CoverageFill
    {
        juce::uint8* data;
        int stride;
        juce::Point<int> topLeft; // the table pixel held at data[0]
        juce::uint8* line = nullptr;

        void setEdgeTableYPos (int y) { line = data + (y - topLeft.y) * stride; }
        void handleEdgeTablePixel (int x, int level) { line[x - topLeft.x] = (juce::uint8) level; }
        void handleEdgeTablePixelFull (int x) { line[x - topLeft.x] = 255; }
        void handleEdgeTableLine (int x, int width, int level)
        {
            std::memset (line + (x - topLeft.x), level, (size_t) width);
        }
        void handleEdgeTableLineFull (int x, int width) { handleEdgeTableLine (x, width, 255); }
    };
} // namespace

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

    for (int row = top; row < bottom; ++row)
        simd::runRow (
            TintRow { pixelRow (frame, row) + left, mask.getLinePointer (row - y) + (left - x), target, strength },
            right - left);
}

void flashAndShade (const juce::Image::BitmapData& frame, const juce::Image::BitmapData& shade, float flash)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && frame.pixelStride == 4);
    jassert (shade.pixelFormat == juce::Image::SingleChannel && shade.pixelStride == 1);

    const auto towardsWhite = strengthOf (flash);
    const auto width = std::min (frame.width, shade.width);
    const auto height = std::min (frame.height, shade.height);

    for (int row = 0; row < height; ++row)
        simd::runRow (FlashAndShadeRow { pixelRow (frame, row), shade.getLinePointer (row), towardsWhite }, width);
}

void fillRows (const juce::Image::BitmapData& frame, const std::vector<juce::uint32>& rowColours)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && frame.pixelStride == 4);

    for (int row = 0; row < std::min (frame.height, (int) rowColours.size()); ++row)
        std::fill (pixelRow (frame, row), pixelRow (frame, row) + frame.width, rowColours[(size_t) row]);
}

void layOver (const juce::Image::BitmapData& frame, const juce::Image::BitmapData& source)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && source.pixelFormat == juce::Image::ARGB);

    const auto width = std::min (frame.width, source.width);
    for (int row = 0; row < std::min (frame.height, source.height); ++row)
        simd::runRow (
            LayOverRow { pixelRow (frame, row), reinterpret_cast<const juce::uint32*> (source.getLinePointer (row)) },
            width);
}

void fillSilhouette (const juce::Image::BitmapData& frame, const juce::EdgeTable& table,
                     std::initializer_list<TableCopy> rims, TableCopy body, std::vector<juce::uint8>& coverage)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && frame.pixelStride == 4);
    jassert (rims.size() < (size_t) maxLayers);

    // Every layer reads the same coverage, each at its own offset from the body's: the buffer holds
    // the table with room around it for the largest offset, twice, so that every pixel near the body
    // reads inside it.
    int reach = 0;
    for (const auto& rim : rims)
        reach = std::max ({ reach, std::abs (rim.origin.x - body.origin.x), std::abs (rim.origin.y - body.origin.y) });

    // Rows are widened to whole groups of eight pixels where the frame allows, so that the vector
    // loops leave no tail; the buffer has room for the widening, and its zeros change nothing.
    constexpr int group = 8;
    const auto bounds = table.getMaximumBounds();
    const auto buffer = bounds.expanded (2 * reach).withTrimmedRight (1 - group);
    auto area = (bounds - body.origin).expanded (reach).getIntersection ({ frame.width, frame.height });
    if (area.isEmpty())
        return;
    area.setWidth (std::min ((area.getWidth() + group - 1) / group * group, frame.width - area.getX()));

    coverage.assign ((size_t) buffer.getWidth() * (size_t) buffer.getHeight(), 0);
    const auto stride = buffer.getWidth();
    const auto at = [&] (juce::Point<int> p)
    { return coverage.data() + (p.y - buffer.getY()) * stride + (p.x - buffer.getX()); };

    CoverageFill fill { coverage.data(), stride, buffer.getPosition() };
    table.iterate (fill);

    std::array<juce::Point<int>, maxLayers> origins {};
    std::array<juce::uint32, maxLayers> colours {};
    int count = 0;
    for (const auto& rim : rims)
        if (count < maxLayers - 1)
        {
            origins[(size_t) count] = rim.origin;
            colours[(size_t) count++] = rim.colour.getPixelARGB().getNativeARGB();
        }
    origins[(size_t) count] = body.origin;
    colours[(size_t) count++] = body.colour.getPixelARGB().getNativeARGB();

    for (auto y = area.getY(); y < area.getBottom(); ++y)
    {
        std::array<const juce::uint8*, maxLayers> masks {};
        for (int k = 0; k < count; ++k)
            masks[(size_t) k] = at (juce::Point<int> (area.getX(), y) + origins[(size_t) k]);

        simd::runRow (
            SilhouetteRow { pixelRow (frame, y) + area.getX(), masks, colours, count, body.colour.isOpaque() },
            area.getWidth());
    }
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

        // Thin shapes (the lasers) are mostly single edge pixels: those skip the run set-up.
        void handleEdgeTablePixel (int x, int level) { blendPixel (x, (float) simd::weightOf (level)); }
        void handleEdgeTablePixelFull (int x) { blendPixel (x, 256.0f); }

        void blendPixel (int x, float cover)
        {
            const auto i = x - origin.x;
            if (line == nullptr || i < 0 || i >= frame.width)
                return;

            auto t = rowT + ((float) i + 0.5f) * step.x;
            FadingRow { line + i, colour, t, step.x, cover }.run<simd::ScalarPixelLanes> (0, 1);
        }

        void handleEdgeTableLine (int x, int width, int level)
        {
            if (line == nullptr)
                return;

            const auto begin = std::max (x - origin.x, 0);
            const auto end = std::min (x - origin.x + width, frame.width);
            auto t = rowT + ((float) begin + 0.5f) * step.x;
            simd::runRow (FadingRow { line + begin, colour, t, step.x, (float) simd::weightOf (level) }, end - begin);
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

    // The colour at `cover` (0..256) over the edge pixel `p`.
    const auto coatEdge = [premultiplied] (juce::uint32* p, float cover) {
        CoatRow { p, premultiplied, (std::uint16_t) cover }.run<simd::ScalarPixelLanes> (0, 1);
    };

    for (auto y = top; y < bottom; ++y)
    {
        auto* line = pixelRow (frame, y);
        const auto rowCover = overlap (y, area.getY(), area.getBottom()) * 256.0f;

        coatEdge (line + left, rowCover * leftCover);
        if (colour.isOpaque() && rowCover >= 256.0f)
            std::fill (line + left + 1, line + std::max (right - 1, left + 1), premultiplied);
        else
            simd::runRow (CoatRow { line + left + 1, premultiplied, (std::uint16_t) rowCover }, right - 1 - (left + 1));
        if (right - 1 > left)
            coatEdge (line + right - 1, rowCover * rightCover);
    }
}

} // namespace velmora
