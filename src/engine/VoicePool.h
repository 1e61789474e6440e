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

    // Adds every sounding voice over count samples. Voices rendered in pairs are paired in the pool's
    // order, four at a time where they can be, and each group adds its voices in that order, sample by
    // sample: every sample is then summed in the pool's order whichever voices happen to be grouped, so
    // the grouping leaves no trace.
    void render (float* left, float* right, int count)
    {
        if constexpr (VoiceType::rendersInPairs)
        {
            VoiceType* waiting[4];
            int numWaiting = 0;
            for (auto& v : voices)
            {
                if (! v.isActive())
                    continue;
                waiting[numWaiting++] = &v;
                if (numWaiting == 4)
                {
                    VoiceType::renderFour (*waiting[0], *waiting[1], *waiting[2], *waiting[3], left, right, count);
                    numWaiting = 0;
                }
            }
            if (numWaiting >= 2)
                VoiceType::renderPair (*waiting[0], *waiting[1], left, right, count);
            if (numWaiting % 2 == 1)
                waiting[numWaiting - 1]->render (left, right, count);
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
