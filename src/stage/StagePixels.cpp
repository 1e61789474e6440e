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

// Where the compiler can build AVX2 code into a baseline binary, the widest loops also come in an
// AVX2 form, used when the processor has it. Both forms compute every channel the same way.
#if VELMORA_STAGE_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VELMORA_STAGE_AVX2 1
#define VELMORA_AVX2_CODE __attribute__ ((target ("avx2")))
#else
#define VELMORA_STAGE_AVX2 0
#endif

// Pixels are native 0xAARRGGBB words. Every blend weight w runs from 0 to 256, so a channel times
// (256 - w) plus another times w stays below 2^16: the vector code works in 16-bit lanes.

namespace velmora
{

namespace
{
    constexpr juce::uint32 opaque = 0xff000000u;

    // Whether a PixelRGB holds the first three bytes of a PixelARGB, as it does on little-endian
    // machines.
    constexpr auto rgbInsideArgb = (int) juce::PixelARGB::indexR == (int) juce::PixelRGB::indexR
                                   && (int) juce::PixelARGB::indexG == (int) juce::PixelRGB::indexG
                                   && (int) juce::PixelARGB::indexB == (int) juce::PixelRGB::indexB;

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
#if VELMORA_STAGE_AVX2
    bool wideAllowed = true;

    bool useWide()
    {
        static const bool available = __builtin_cpu_supports ("avx2") != 0;
        return available && wideAllowed;
    }

    // The weights 0..256 of eight mask bytes, each over its pixel's four 16-bit lanes, in the order
    // eight pixels unpack into two registers: pixels 0, 1, 4, 5 in `first`, 2, 3, 6, 7 in `second`.
    VELMORA_AVX2_CODE inline void wideWeights (const juce::uint8* mask, __m256i& first, __m256i& second)
    {
        const auto bytes = _mm256_broadcastq_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (mask)));
        constexpr char z = -1; // a zero byte
        const auto firstBytes =
            _mm256_shuffle_epi8 (bytes, _mm256_setr_epi8 (0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z, 4, z, 4, z, 4,
                                                          z, 4, z, 5, z, 5, z, 5, z, 5, z));
        const auto secondBytes =
            _mm256_shuffle_epi8 (bytes, _mm256_setr_epi8 (2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z, 6, z, 6, z, 6,
                                                          z, 6, z, 7, z, 7, z, 7, z, 7, z));
        first = _mm256_add_epi16 (firstBytes, _mm256_srli_epi16 (firstBytes, 7));
        second = _mm256_add_epi16 (secondBytes, _mm256_srli_epi16 (secondBytes, 7));
    }

    VELMORA_AVX2_CODE inline __m256i wideLerp (__m256i from, __m256i to, __m256i w)
    {
        const auto full = _mm256_set1_epi16 (256);
        return _mm256_srli_epi16 (
            _mm256_add_epi16 (_mm256_mullo_epi16 (from, _mm256_sub_epi16 (full, w)), _mm256_mullo_epi16 (to, w)), 8);
    }

    // The first multiple of eight pixels of a tintThroughMask row; returns how many it did.
    VELMORA_AVX2_CODE int tintRowWide (juce::uint32* out, const juce::uint8* m, int count, juce::uint32 target,
                                       juce::uint32 strength)
    {
        const auto zero = _mm256_setzero_si256();
        const auto to = _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) target), zero);
        const auto strengthLanes = _mm256_set1_epi16 ((short) strength);
        auto i = 0;
        for (; i + 8 <= count; i += 8)
        {
            __m256i w0, w1;
            wideWeights (m + i, w0, w1);
            w0 = _mm256_srli_epi16 (_mm256_mullo_epi16 (w0, strengthLanes), 8);
            w1 = _mm256_srli_epi16 (_mm256_mullo_epi16 (w1, strengthLanes), 8);
            auto* p = reinterpret_cast<__m256i*> (out + i);
            const auto d = _mm256_loadu_si256 (p);
            const auto lo = wideLerp (_mm256_unpacklo_epi8 (d, zero), to, w0);
            const auto hi = wideLerp (_mm256_unpackhi_epi8 (d, zero), to, w1);
            _mm256_storeu_si256 (p, _mm256_packus_epi16 (lo, hi));
        }
        return i;
    }

    // The same for a flashAndShade row.
    VELMORA_AVX2_CODE int flashAndShadeRowWide (juce::uint32* out, const juce::uint8* s, int count,
                                                juce::uint32 towardsWhite)
    {
        const auto zero = _mm256_setzero_si256();
        const auto white = _mm256_set1_epi16 (255);
        const auto flash = _mm256_set1_epi16 ((short) towardsWhite);
        const auto full = _mm256_set1_epi16 (256);
        auto i = 0;
        for (; i + 8 <= count; i += 8)
        {
            __m256i w0, w1;
            wideWeights (s + i, w0, w1);
            auto* p = reinterpret_cast<__m256i*> (out + i);
            const auto d = _mm256_loadu_si256 (p);
            auto lo = _mm256_unpacklo_epi8 (d, zero);
            auto hi = _mm256_unpackhi_epi8 (d, zero);
            if (towardsWhite > 0)
            {
                lo = wideLerp (lo, white, flash);
                hi = wideLerp (hi, white, flash);
            }
            lo = _mm256_srli_epi16 (_mm256_mullo_epi16 (lo, _mm256_sub_epi16 (full, w0)), 8);
            hi = _mm256_srli_epi16 (_mm256_mullo_epi16 (hi, _mm256_sub_epi16 (full, w1)), 8);
            _mm256_storeu_si256 (p, _mm256_or_si256 (_mm256_packus_epi16 (lo, hi), _mm256_set1_epi32 ((int) opaque)));
        }
        return i;
    }

    // coatTwo for four pixels.
    VELMORA_AVX2_CODE inline __m256i wideCoat (__m256i d, __m256i colour, __m256i w)
    {
        const auto top = _mm256_srli_epi16 (_mm256_mullo_epi16 (colour, w), 8);
        const auto alpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (top, 0xff), 0xff);
        const auto keep = _mm256_sub_epi16 (_mm256_set1_epi16 (256), alpha);
        return _mm256_add_epi16 (_mm256_srli_epi16 (_mm256_mullo_epi16 (d, keep), 8), top);
    }

    // The first multiple of eight pixels of a fillSilhouette row: `count` layers, the body last,
    // each with its coverage row and premultiplied colour. Returns how many pixels it did.
    VELMORA_AVX2_CODE int silhouetteRowWide (juce::uint32* out, const juce::uint8* const* masks,
                                             const juce::uint32* colours, int count, int n, bool bodySolid)
    {
        const auto zero = _mm256_setzero_si256();
        const auto* bodyMask = masks[count - 1];
        const auto solidBody = _mm256_set1_epi32 ((int) colours[count - 1]);
        auto i = 0;
        for (; i + 8 <= n; i += 8)
        {
            auto any = _mm_setzero_si128();
            for (int k = 0; k < count; ++k)
                any = _mm_or_si128 (any, _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (masks[k] + i)));
            if (_mm_movemask_epi8 (_mm_cmpeq_epi8 (any, _mm_setzero_si128())) == 0xffff)
                continue;

            auto* p = reinterpret_cast<__m256i*> (out + i);
            const auto full = _mm_cmpeq_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (bodyMask + i)),
                                              _mm_set1_epi8 ((char) 0xff));
            if (bodySolid && (_mm_movemask_epi8 (full) & 0xff) == 0xff)
            {
                _mm256_storeu_si256 (p, solidBody);
                continue;
            }

            const auto d = _mm256_loadu_si256 (p);
            auto lo = _mm256_unpacklo_epi8 (d, zero);
            auto hi = _mm256_unpackhi_epi8 (d, zero);
            for (int k = 0; k < count; ++k)
            {
                const auto colour = _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) colours[k]), zero);
                __m256i w0, w1;
                wideWeights (masks[k] + i, w0, w1);
                lo = wideCoat (lo, colour, w0);
                hi = wideCoat (hi, colour, w1);
            }
            _mm256_storeu_si256 (p, _mm256_packus_epi16 (lo, hi));
        }
        return i;
    }

    // The first pixels of a copyRow onto three-byte pixels, four at a time: each group's sixteen-byte
    // store spills four bytes into the next group, written next, and the loop stops while two more
    // pixels are left, so nothing is written past the row. Returns how many pixels it did.
    VELMORA_AVX2_CODE int packRowWide (juce::uint8* out, const juce::uint32* in, int count)
    {
        constexpr char z = -1;
        const auto firstThreeBytes = _mm_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);
        auto i = 0;
        for (; i + 6 <= count; i += 4)
            _mm_storeu_si128 (
                reinterpret_cast<__m128i*> (out + 3 * i),
                _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + i)), firstThreeBytes));
        return i;
    }

    // The first multiple of eight pixels of a fading fill's span from `line`, for fillTableFading:
    // t is the fade at the first pixel's centre and moves on as the four-pixel loop moves it, so
    // that each pixel gets the same weight either way. Returns how many pixels it did.
    VELMORA_AVX2_CODE int fadingRowWide (juce::uint32* line, int count, float& t, float stepX, float cover,
                                         juce::uint32 colour)
    {
        const auto zero = _mm256_setzero_si256();
        const auto lanes = _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) colour), zero);
        const auto offsets =
            _mm256_setr_ps (0.0f, stepX, 2.0f * stepX, 3.0f * stepX, 0.0f, stepX, 2.0f * stepX, 3.0f * stepX);
        const auto coverLanes = _mm256_set1_ps (cover);
        const auto one = _mm256_set1_ps (1.0f);
        auto i = 0;
        for (; i + 8 <= count; i += 8)
        {
            const auto first = t;
            t += 4.0f * stepX;
            const auto second = t;
            t += 4.0f * stepX;

            const auto at = _mm256_add_ps (_mm256_set_m128 (_mm_set1_ps (second), _mm_set1_ps (first)), offsets);
            const auto fraction = _mm256_min_ps (_mm256_max_ps (at, _mm256_setzero_ps()), one);
            const auto weights = _mm256_cvttps_epi32 (_mm256_mul_ps (coverLanes, _mm256_sub_ps (one, fraction)));
            const auto pairs =
                _mm256_unpacklo_epi16 (_mm256_packs_epi32 (weights, weights), _mm256_packs_epi32 (weights, weights));

            auto* p = reinterpret_cast<__m256i*> (line + i);
            const auto d = _mm256_loadu_si256 (p);
            const auto lo = wideCoat (_mm256_unpacklo_epi8 (d, zero), lanes, _mm256_unpacklo_epi32 (pairs, pairs));
            const auto hi = wideCoat (_mm256_unpackhi_epi8 (d, zero), lanes, _mm256_unpackhi_epi32 (pairs, pairs));
            _mm256_storeu_si256 (p, _mm256_packus_epi16 (lo, hi));
        }
        return i;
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

    // The software renderer keeps the image it draws on, its clip and its transform in its current
    // state, which JUCE offers no call to read.
    struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
    {
        static juce::RenderingHelpers::SoftwareRendererSavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            return *(renderer.*(&RendererState::stack)).operator->();
        }
    };

    using RectangleClip =
        juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;

    void copyRow (juce::uint8* out, int stride, const juce::uint32* in, int count)
    {
        if (stride == 4)
        {
            auto* pixels = reinterpret_cast<juce::uint32*> (out);
            for (int i = 0; i < count; ++i)
                pixels[i] = in[i] | opaque;
            return;
        }

        // PixelRGB holds the first three bytes of a PixelARGB (see rgbInsideArgb). Each whole word
        // written spills one byte into the next pixel, which is written next; the last pixel is not.
        if (count <= 0)
            return;
        auto i = 0;
#if VELMORA_STAGE_AVX2
        if (useWide())
            i = packRowWide (out, in, count);
#endif
        for (; i < count - 1; ++i)
            std::memcpy (out + 3 * i, in + i, 4);
        std::memcpy (out + 3 * (count - 1), in + count - 1, 3);
    }
} // namespace

bool copyOnto (juce::Graphics& g, const juce::Image& frame, const juce::AffineTransform& toUser)
{
    jassert (frame.getFormat() == juce::Image::ARGB);

    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return false;

    auto& state = RendererState::of (*renderer);
    const auto* clip = dynamic_cast<const RectangleClip*> (state.clip.get());
    const auto t = state.transform.getTransformWith (toUser);
    const auto target = state.image;
    const auto format = target.getFormat();
    if (clip == nullptr || state.fillType.colour.getAlpha() != 255 || ! t.isOnlyTranslation()
        || t.getTranslationX() != std::floor (t.getTranslationX())
        || t.getTranslationY() != std::floor (t.getTranslationY())
        || (format != juce::Image::ARGB && (format != juce::Image::RGB || ! rgbInsideArgb)))
        return false;

    const auto placed = frame.getBounds() + juce::Point<int> ((int) t.getTranslationX(), (int) t.getTranslationY());
    const juce::Image::BitmapData in (frame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    jassert (in.pixelStride == 4 && (out.pixelStride == 3 || out.pixelStride == 4));

    for (const auto& rectangle : clip->clip)
    {
        const auto area = rectangle.getIntersection (placed).getIntersection (target.getBounds());
        for (auto y = area.getY(); y < area.getBottom(); ++y)
            copyRow (out.getPixelPointer (area.getX(), y), out.pixelStride,
                     reinterpret_cast<const juce::uint32*> (
                         in.getPixelPointer (area.getX() - placed.getX(), y - placed.getY())),
                     area.getWidth());
    }
    return true;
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
    {
        auto* out = pixelRow (frame, row);
        const auto* in = reinterpret_cast<const juce::uint32*> (source.getLinePointer (row));
        auto i = 0;

#if VELMORA_STAGE_SSE2
        const auto zero = _mm_setzero_si128();
        const auto full = _mm_set1_epi16 (256);
        for (; i + 4 <= width; i += 4)
        {
            const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + i));
            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
                continue;

            // Each pixel below keeps (256 - the source's alpha) / 256 of itself.
            const auto over = [&] (__m128i d, __m128i top)
            {
                const auto keep = _mm_sub_epi16 (full, _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (top, 0xff), 0xff));
                return _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (d, keep), 8), top);
            };
            auto* p = reinterpret_cast<__m128i*> (out + i);
            const auto d = _mm_loadu_si128 (p);
            const auto lo = over (_mm_unpacklo_epi8 (d, zero), _mm_unpacklo_epi8 (s, zero));
            const auto hi = over (_mm_unpackhi_epi8 (d, zero), _mm_unpackhi_epi8 (s, zero));
            _mm_storeu_si128 (p, _mm_packus_epi16 (lo, hi));
        }
#endif

        for (; i < width; ++i)
            if (in[i] != 0)
                out[i] = Coat (in[i], 256).over (out[i]);
    }
}

void fillSilhouette (const juce::Image::BitmapData& frame, const juce::EdgeTable& table,
                     std::initializer_list<TableCopy> rims, TableCopy body, std::vector<juce::uint8>& coverage)
{
    jassert (frame.pixelFormat == juce::Image::ARGB && frame.pixelStride == 4);
    constexpr int maxLayers = 4;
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

    struct Layer
    {
        juce::Point<int> origin;
        juce::uint32 colour; // premultiplied
    };
    std::array<Layer, maxLayers> layers {};
    int count = 0;
    for (const auto& rim : rims)
        if (count < maxLayers - 1)
            layers[(size_t) count++] = { rim.origin, rim.colour.getPixelARGB().getNativeARGB() };
    layers[(size_t) count++] = { body.origin, body.colour.getPixelARGB().getNativeARGB() };

    const auto bodyColour = layers[(size_t) count - 1].colour;
    const auto bodySolid = body.colour.isOpaque();

#if VELMORA_STAGE_AVX2
    std::array<juce::uint32, maxLayers> colours {};
    for (int k = 0; k < count; ++k)
        colours[(size_t) k] = layers[(size_t) k].colour;
#endif

#if VELMORA_STAGE_SSE2
    const auto zero = _mm_setzero_si128();
    __m128i colourLanes[maxLayers] {};
    for (int k = 0; k < count; ++k)
        colourLanes[k] = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) layers[(size_t) k].colour), zero);
    const auto solidBody = _mm_set1_epi32 ((int) bodyColour);
#endif

    for (auto y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* out = pixelRow (frame, y) + area.getX();
        std::array<const juce::uint8*, maxLayers> masks {};
        for (int k = 0; k < count; ++k)
            masks[(size_t) k] = at (juce::Point<int> (area.getX(), y) + layers[(size_t) k].origin);
        const auto* bodyMask = masks[(size_t) count - 1];

        const auto n = area.getWidth();
        auto i = 0;

#if VELMORA_STAGE_AVX2
        if (useWide())
            i = silhouetteRowWide (out, masks.data(), colours.data(), count, n, bodySolid);
#endif
#if VELMORA_STAGE_SSE2
        for (; i + 8 <= n; i += 8)
        {
            auto any = zero;
            for (int k = 0; k < count; ++k)
                any = _mm_or_si128 (any, _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (masks[(size_t) k] + i)));
            if (_mm_movemask_epi8 (_mm_cmpeq_epi8 (any, zero)) == 0xffff)
                continue;

            const auto full = _mm_cmpeq_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (bodyMask + i)),
                                              _mm_set1_epi8 ((char) 0xff));
            if (bodySolid && (_mm_movemask_epi8 (full) & 0xff) == 0xff)
            {
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), solidBody);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i + 4), solidBody);
                continue;
            }

            const auto first = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (out + i));
            const auto second = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (out + i + 4));
            __m128i pairs[] = { _mm_unpacklo_epi8 (first, zero), _mm_unpackhi_epi8 (first, zero),
                                _mm_unpacklo_epi8 (second, zero), _mm_unpackhi_epi8 (second, zero) };

            for (int k = 0; k < count; ++k)
            {
                const auto w = weightLanes (masks[(size_t) k] + i);
                __m128i weights[4];
                spreadWeights (w, weights[0], weights[1]);
                spreadWeights (_mm_unpackhi_epi64 (w, w), weights[2], weights[3]);
                for (int p = 0; p < 4; ++p)
                    pairs[p] = coatTwo (pairs[p], colourLanes[k], weights[p]);
            }

            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm_packus_epi16 (pairs[0], pairs[1]));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i + 4), _mm_packus_epi16 (pairs[2], pairs[3]));
        }
#endif

        for (; i < n; ++i)
        {
            if (bodySolid && bodyMask[i] == 255)
            {
                out[i] = bodyColour;
                continue;
            }

            for (int k = 0; k < count; ++k)
                if (const auto level = masks[(size_t) k][i]; level > 0)
                    out[i] = Coat (layers[(size_t) k].colour, weightOf (level)).over (out[i]);
        }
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
        void handleEdgeTablePixel (int x, int level) { blendPixel (x, (float) weightOf ((juce::uint32) level)); }
        void handleEdgeTablePixelFull (int x) { blendPixel (x, 256.0f); }

        void blendPixel (int x, float cover)
        {
            const auto i = x - origin.x;
            if (line == nullptr || i < 0 || i >= frame.width)
                return;

            const auto t = rowT + ((float) i + 0.5f) * step.x;
            line[i] = Coat (colour, (juce::uint32) (cover * (1.0f - std::clamp (t, 0.0f, 1.0f)))).over (line[i]);
        }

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

#if VELMORA_STAGE_AVX2
            if (end - i >= 8 && useWide())
                i += fadingRowWide (line + i, end - i, t, step.x, cover, colour);
#endif
#if VELMORA_STAGE_SSE2
            const auto zero = _mm_setzero_si128();
            const auto lanes = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour), zero);
            const auto offsets = _mm_set_ps (3.0f * step.x, 2.0f * step.x, step.x, 0.0f);
            const auto coverLanes = _mm_set1_ps (cover);
            const auto one = _mm_set1_ps (1.0f);
            for (; i + 4 <= end; i += 4, t += 4.0f * step.x)
            {
                // The weights of the four pixels, as the scalar loop below computes them.
                const auto fraction =
                    _mm_min_ps (_mm_max_ps (_mm_add_ps (_mm_set1_ps (t), offsets), _mm_setzero_ps()), one);
                const auto weights = _mm_cvttps_epi32 (_mm_mul_ps (coverLanes, _mm_sub_ps (one, fraction)));
                __m128i first, second;
                spreadWeights (_mm_packs_epi32 (weights, weights), first, second);

                auto* p = line + i;
                const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
                const auto lo = coatTwo (_mm_unpacklo_epi8 (d, zero), lanes, first);
                const auto hi = coatTwo (_mm_unpackhi_epi8 (d, zero), lanes, second);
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

#if VELMORA_STAGE_SSE2
    const auto zero = _mm_setzero_si128();
    const auto colourLanes = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) premultiplied), zero);
#endif

    for (auto y = top; y < bottom; ++y)
    {
        auto* line = pixelRow (frame, y);
        const auto rowCover = overlap (y, area.getY(), area.getBottom()) * 256.0f;
        const Coat inside (premultiplied, (juce::uint32) rowCover);

        line[left] = Coat (premultiplied, (juce::uint32) (rowCover * leftCover)).over (line[left]);
        if (colour.isOpaque() && rowCover >= 256.0f)
            std::fill (line + left + 1, line + std::max (right - 1, left + 1), premultiplied);
        else
        {
            auto x = left + 1;
#if VELMORA_STAGE_SSE2
            const auto weight = _mm_set1_epi16 ((short) (juce::uint32) rowCover);
            for (; x + 4 <= right - 1; x += 4)
            {
                auto* p = reinterpret_cast<__m128i*> (line + x);
                const auto d = _mm_loadu_si128 (p);
                const auto lo = coatTwo (_mm_unpacklo_epi8 (d, zero), colourLanes, weight);
                const auto hi = coatTwo (_mm_unpackhi_epi8 (d, zero), colourLanes, weight);
                _mm_storeu_si128 (p, _mm_packus_epi16 (lo, hi));
            }
#endif
            for (; x < right - 1; ++x)
                line[x] = inside.over (line[x]);
        }
        if (right - 1 > left)
            line[right - 1] = Coat (premultiplied, (juce::uint32) (rowCover * rightCover)).over (line[right - 1]);
    }
}

juce::Image opaqueView (const juce::Image& argb)
{
    jassert (argb.getFormat() == juce::Image::ARGB);

    // Not every platform lays the two formats out alike; there the image is drawn as it is.
    if constexpr (! rgbInsideArgb)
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

#if VELMORA_STAGE_AVX2
        if (useWide())
            i = tintRowWide (out, m, count, target, strength);
#endif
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

#if VELMORA_STAGE_AVX2
        if (useWide())
            i = flashAndShadeRowWide (out, s, width, towardsWhite);
#endif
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

void allowWideVectors (bool allowed)
{
#if VELMORA_STAGE_AVX2
    wideAllowed = allowed;
#else
    juce::ignoreUnused (allowed);
#endif
}

} // namespace velmora
