#include "stage/OpaqueFrame.h"

#include "simd/PixelBytes.h"

#include <cmath>

// copyOnto reads the software renderer's image, clip and transform, which JUCE keeps to itself,
// through a protected member and the renderer's helper classes as JUCE 7.0 lays them out. Another
// JUCE may lay them out differently: check RendererState and RectangleClip against it first.
#if JUCE_MAJOR_VERSION != 7 || JUCE_MINOR_VERSION != 0
#error "copyOnto reads the inside of JUCE 7.0's software renderer: check it against this JUCE version"
#endif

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
        }
        else
            simd::copyFirstThreeBytes (out, in, count); // see rgbInsideArgb
    }
} // namespace

juce::Image opaqueView (const juce::Image& argb)
{
    jassert (argb.getFormat() == juce::Image::ARGB);

    // Not every platform lays the two formats out alike; there the image is drawn as it is.
    if constexpr (! rgbInsideArgb)
        return argb;

    return juce::Image (*new OpaqueView (argb));
}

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

} // namespace velmora
