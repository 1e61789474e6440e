// How the pool's sounding stab notes share vector lanes.
//
// The pool hands over its sounding notes in its own order, and they are taken four at a time, then two,
// then one. Four subtractive notes of as many saws play side by side in the four lanes of AVX registers
// where the processor has AVX; otherwise, and for any four that are not alike, they go as two pairs. Two
// such notes play in the two lanes of SSE2 registers, and any other note plays alone, in one lane. A
// group plays until one of its notes ends; the rest of the block goes to the smaller groups.
//
// Every lane does a note's arithmetic exactly as the note alone would, and what the notes of a group add
// to the bus is added note by note in the pool's order, sample by sample. Floating-point sums depend on
// their order, so keeping it means that the grouping leaves no trace: the output is the same to the bit
// however the notes happen to fall into groups, with or without AVX.

#include "StabEnvelope.h"
#include "StabSubtractive.h"
#include "StabVoice.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace velmora::dsp
{

class StabVoice::Lanes final
{
public:
    // The saws of the subtractive notes' stacks when all n are sounding subtractive notes of as many, else 0.
    static int alikeSaws (StabVoice* const* notes, int n)
    {
        const StabShape& first = notes[0]->sound;
        for (int k = 0; k < n; ++k)
        {
            const StabShape& s = notes[k]->sound;
            if (s.type != StabType::Subtractive || s.voices != first.voices || ! notes[k]->isActive())
                return 0;
        }
        return std::max (first.voices, 0);
    }

    // play() for the number of saws given at run time; a stack of more than four plays four.
    template <int n>
    static int play (int numSaws, StabVoice* const* notes, float* left, float* right, int count)
    {
        switch (numSaws)
        {
            case 1: return play<n, 1> (notes, left, right, count);
            case 2: return play<n, 2> (notes, left, right, count);
            case 3: return play<n, 3> (notes, left, right, count);
            default: return play<n, 4> (notes, left, right, count);
        }
    }

#if VELMORA_SIMD_WIDE
    static int playFourWide (int numSaws, StabVoice* const* notes, float* left, float* right, int count)
    {
        switch (numSaws)
        {
            case 1: return playWide<4, 1> (notes, left, right, count);
            case 2: return playWide<4, 2> (notes, left, right, count);
            case 3: return playWide<4, 3> (notes, left, right, count);
            default: return playWide<4, 4> (notes, left, right, count);
        }
    }
#endif

private:
    template <int n, int numSaws>
    VELMORA_AVX_CODE VELMORA_FLATTEN static int playWide (StabVoice* const* notes, float* left, float* right, int count)
    {
        return play<n, numSaws> (notes, left, right, count);
    }

    // Adds n subtractive notes of numSaws saws side by side, until any of them ends or count samples are
    // done; returns how many samples that took.
    template <int n, int numSaws>
    VELMORA_ALWAYS_INLINE static int play (StabVoice* const* notes, float* left, float* right, int count)
    {
        using Doubles = simd::Doubles<n>;
        constexpr int stretch = EnvelopeRun::stretch;
        static_assert (stretch <= stab::SubtractiveEnvelopes<n>::maxStretch);

        auto envelopes = eachNote<n> ([notes] (int k) { return EnvelopeRun (*notes[k]); });
        const auto subtractiveNotes = eachNote<n> (
            [notes] (int k)
            {
                StabVoice& v = *notes[k];
                return stab::SubtractiveNote { &v.sound, &v.tone, v.frequency, v.sampleRate() };
            });
        stab::Subtractive<n, numSaws> sound (subtractiveNotes.data());
        stab::SubtractiveEnvelopes<n> filterEnvelopes (subtractiveNotes.data());

        double gainsL[n], gainsR[n];
        for (int k = 0; k < n; ++k)
        {
            gainsL[k] = envelopes[k].gL;
            gainsR[k] = envelopes[k].gR;
        }
        const auto gainL = simd::load<Doubles> (gainsL);
        const auto gainR = simd::load<Doubles> (gainsR);

        double amps[n][stretch];
        alignas (32) double partsL[stretch][n];
        alignas (32) double partsR[stretch][n];
        auto anyEnded = [&envelopes]
        { return std::any_of (envelopes.begin(), envelopes.end(), [] (const EnvelopeRun& e) { return e.ended; }); };

        int done = 0;
        while (done < count && ! anyEnded())
        {
            const int todo = std::min (stretch, count - done);
            int32_t ages[n];
            int sounding[n];
            for (int k = 0; k < n; ++k)
                ages[k] = envelopes[k].age;
            if constexpr (n == 1)
                sounding[0] = envelopes[0].run (todo, nullptr, amps[0]);
            else
                for (int k = 0; k < n; k += 2)
                    EnvelopeRun::runTwo (envelopes[k], envelopes[k + 1], todo, amps[k], amps[k + 1], sounding[k],
                                         sounding[k + 1]);
            filterEnvelopes.planAhead (ages, sounding);

            // What each note adds, side by side as the lanes hold it.
            const int most = *std::max_element (sounding, sounding + n);
            for (int i = 0; i < most; ++i)
            {
                if (filterEnvelopes.retune (i))
                    sound.loadCoefficients();

                Doubles sampleL, sampleR;
                sound.next (sampleL, sampleR);

                double ampsNow[n];
                for (int k = 0; k < n; ++k)
                    ampsNow[k] = amps[k][i];
                const auto amp = simd::load<Doubles> (ampsNow);
                simd::store (sampleL * amp * gainL, partsL[i]);
                simd::store (sampleR * amp * gainR, partsR[i]);
            }

            // Added to the bus note by note in their order, each only while it sounds.
            float* l = left + done;
            float* r = right + done;
            const int all = *std::min_element (sounding, sounding + n);
            for (int i = 0; i < all; ++i)
            {
                for (int k = 0; k < n; ++k)
                {
                    l[i] += partsL[i][k];
                    r[i] += partsR[i][k];
                }
            }
            for (int i = all; i < most; ++i)
            {
                for (int k = 0; k < n; ++k)
                {
                    if (i < sounding[k])
                    {
                        l[i] += partsL[i][k];
                        r[i] += partsR[i][k];
                    }
                }
            }

            done += todo;
        }

        sound.store();
        for (auto& e : envelopes)
            e.finish();
        return done;
    }

    // What make (k) gives for the notes k = 0 .. n - 1.
    template <int n, typename Make>
    static auto eachNote (Make make)
    {
        return eachNote (make, std::make_index_sequence<n>());
    }

    template <typename Make, std::size_t... k>
    static auto eachNote (Make make, std::index_sequence<k...>)
    {
        return std::array { make (static_cast<int> (k))... };
    }
};

void StabVoice::renderSubtractive (float* left, float* right, int count)
{
    StabVoice* const notes[] = { this };
    Lanes::play<1> (sound.voices, notes, left, right, count);
}

void StabVoice::renderPair (StabVoice& a, StabVoice& b, float* left, float* right, int count)
{
    StabVoice* const notes[] = { &a, &b };
    const int numSaws = Lanes::alikeSaws (notes, 2);
    const int done = numSaws > 0 && count > 0 ? Lanes::play<2> (numSaws, notes, left, right, count) : 0;
    a.render (left + done, right + done, count - done);
    b.render (left + done, right + done, count - done);
}

void StabVoice::renderFour (StabVoice& a, StabVoice& b, StabVoice& c, StabVoice& d, float* left, float* right,
                            int count)
{
    int done = 0;
#if VELMORA_SIMD_WIDE
    StabVoice* const notes[] = { &a, &b, &c, &d };
    const int numSaws = Lanes::alikeSaws (notes, 4);
    if (numSaws > 0 && count > 0 && simd::useWide (simd::Wide::avx))
        done = Lanes::playFourWide (numSaws, notes, left, right, count);
#endif
    renderPair (a, b, left + done, right + done, count - done);
    renderPair (c, d, left + done, right + done, count - done);
}

void StabVoice::renderTogether (StabVoice* const* sounding, int numSounding, float* left, float* right, int count)
{
    int k = 0;
    for (; k + 4 <= numSounding; k += 4)
        renderFour (*sounding[k], *sounding[k + 1], *sounding[k + 2], *sounding[k + 3], left, right, count);
    if (k + 2 <= numSounding)
    {
        renderPair (*sounding[k], *sounding[k + 1], left, right, count);
        k += 2;
    }
    if (k < numSounding)
        sounding[k]->render (left, right, count);
}

} // namespace velmora::dsp
