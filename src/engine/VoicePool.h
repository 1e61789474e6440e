#pragma once

#include <array>
#include <cstddef>

namespace velmora::dsp
{

// A fixed set of voices of one kind, all rendered into the same bus. A new note takes an idle voice,
// or else steals the one that has sounded longest.
template <typename VoiceType, size_t size>
class VoicePool final
{
public:
    void prepare (double sampleRate)
    {
        for (auto& v : voices)
            v.prepare (sampleRate);
    }

    void stopAll()
    {
        for (auto& v : voices)
            v.stop();
    }

    // The first idle voice, or else the one that has sounded longest (the first of equals).
    VoiceType& freeOrOldest()
    {
        auto* chosen = &voices[0];
        for (auto& v : voices)
        {
            if (! v.isActive())
                return v;
            if (v.getAge() > chosen->getAge())
                chosen = &v;
        }
        return *chosen;
    }

    bool anySounding() const
    {
        for (const auto& v : voices)
            if (v.isActive())
                return true;
        return false;
    }

    template <typename Function>
    void forEachSounding (Function&& f)
    {
        for (auto& v : voices)
            if (v.isActive())
                f (v);
    }

    // Adds every sounding voice over count samples, in the pool's order.
    void render (float* left, float* right, int count)
    {
        if constexpr (VoiceType::rendersTogether)
        {
            VoiceType* sounding[size];
            int numSounding = 0;
            for (auto& v : voices)
                if (v.isActive())
                    sounding[numSounding++] = &v;
            VoiceType::renderTogether (sounding, numSounding, left, right, count);
        }
        else
        {
            for (auto& v : voices)
                v.render (left, right, count);
        }
    }

    VoiceType& operator[] (size_t i) { return voices[i]; }
    const std::array<VoiceType, size>& all() const { return voices; }

private:
    std::array<VoiceType, size> voices {};
};

} // namespace velmora::dsp
