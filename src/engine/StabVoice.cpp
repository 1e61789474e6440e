/*
 * Plays one chord note by scaling an oscillator's samples with an envelope and adding them to a
 * stereo bus. start() copies the shape, resets the state and looks up the remembered tone;
 * render() then picks a path by synthesis type. In the templated paths each block builds its
 * Method from the state in tone and stores it back at the end, so start() must come first and
 * blocks must follow in order.
 */
#include "StabVoice.h"

#include "StabEnvelope.h"
#include "StabMethods.h"
#include "StabSubtractive.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{

namespace
{
    // A note without sustain whose gate ends near the envelope's own end may go either way, depending on the
    // sample the gate lands on.
    bool outlivesGate (const StabShape& s, double gateSeconds)
    {
        return s.sustain <= 0.0f && gateSeconds > stab::unsustainedSeconds (s) + 0.001;
    }
} // namespace

const StabVoice::Shape& StabVoice::shape (int i) { return stabShapes[i]; }

double StabVoice::fadeStart (const Shape& s, double gateSeconds)
{
    return outlivesGate (s, gateSeconds) ? s.attack : gateSeconds;
}

// A note without sustain that dies away in 0.3 s stops there under a 0.5 s gate; under a 0.2 s
// gate with a 0.05 s release it stops at 0.25 s.
double StabVoice::ringSeconds (const Shape& s, double gateSeconds)
{
    return outlivesGate (s, gateSeconds) ? stab::unsustainedSeconds (s) : gateSeconds + stab::releaseSeconds (s);
}

void StabVoice::start (int newShapeIndex, int newNote, float newVelocity, int gateSamples, float newPan)
{
    begin (newVelocity);
    const auto shapeIndex = std::clamp (newShapeIndex, 0, numShapes - 1);
    sound = shape (shapeIndex);
    // Subtractive notes never use the memory. The pointer is held for the whole note, so the
    // memory must outlive it.
    kept = tones != nullptr && sound.type != StabType::Subtractive ? &tones->of (shapeIndex, newNote) : nullptr;
    toneAge = 0;
    gate = gateSamples >= 2 ? gateSamples : 1;
    releaseAt = -1;
    note = newNote;
    // Note 69 gives 440 Hz and note 81, twelve semitones up, 880 Hz.
    frequency = 440.0f * std::exp2 (static_cast<float> (newNote - 69) / 12.0f);
    releaseLevel = 0.0f;
    lastEnvelope = 0.0f;
    fall.restart();
    pan = newPan;

    // Stacked oscillators start a third of a cycle apart so the stack does not open with one big spike.
    tone.phases[0] = 0.0;
    tone.phases[1] = 0.33;
    tone.phases[2] = 0.67;
    tone.phases[3] = 0.0;

    // Voices are reused, so what the last note left in the filters would otherwise ring into this
    // one.
    tone.filterLeft.clear();
    tone.filterRight.clear();
    for (auto& f : tone.formants)
        f.clear();

    if (sound.type == StabType::Formant)
        stab::Formant::setVowel (tone.formants, sampleRate());

    if (sound.type == StabType::Subtractive)
        stab::setSubtractiveFilters (sound, stab::subtractiveCutoff (sound, frequency), sampleRate(),
                                     stab::subtractiveOpening (sound, 0.0), tone.filterLeft, tone.filterRight);
}

void StabVoice::release()
{
    // Only the first release counts: a later call must not move the start of a release already
    // running.
    if (isActive() && releaseAt < 0)
        releaseAt = getAge();
}

void StabVoice::render (float* left, float* right, int count)
{
    if (! isActive() || count < 1)
        return;

    switch (sound.type)
    {
        case StabType::Additive: renderWith<stab::Additive> (left, right, count); break;
        case StabType::Fm: renderWith<stab::Fm> (left, right, count); break;
        case StabType::Formant: renderWith<stab::Formant> (left, right, count); break;
        case StabType::Subtractive: renderSubtractive (left, right, count); break;
        default: renderWith<stab::Silent> (left, right, count); break;
    }
}

template <typename Method>
void StabVoice::renderWith (float* left, float* right, int count)
{
    if (kept != nullptr)
    {
        renderKept<Method> (left, right, count);
        return;
    }

    constexpr int stretch = EnvelopeRun::stretch;
    EnvelopeRun envelope (*this);
    Method method (sound, tone, frequency, sampleRate());

    double times[stretch];
    double amps[stretch];

    for (int done = 0; done < count && ! envelope.ended; done += stretch)
    {
        // The last stretch may be shorter and the envelope may end inside one, so only the samples
        // it reports are played.
        const int sounding = envelope.run (std::min (stretch, count - done), times, amps);

        float* l = left + done;
        float* r = right + done;
        for (int i = 0; i < sounding; ++i)
        {
            double sampleL, sampleR;
            method.next (times[i], sampleL, sampleR);

            l[i] += sampleL * amps[i] * envelope.gL;
            r[i] += sampleR * amps[i] * envelope.gR;
        }
    }

    method.store (tone);
    envelope.finish();
}

// Reads samples while the tone has them, then works out the rest. With 1000 kept, a note that read
// them all finds toneAge behind at age 1000, resumes from kept->end, and from 1001 on runs from
// its own state.
template <typename Method>
void StabVoice::renderKept (float* left, float* right, int count)
{
    constexpr int stretch = EnvelopeRun::stretch;
    EnvelopeRun envelope (*this);
    Method method (sound, tone, frequency, sampleRate());

    double times[stretch];
    double amps[stretch];

    for (int done = 0; done < count && ! envelope.ended; done += stretch)
    {
        // Taken before run(), which moves the envelope's age on.
        const auto from = envelope.age;
        const int sounding = envelope.run (std::min (stretch, count - done), times, amps);

        float* l = left + done;
        float* r = right + done;
        for (int i = 0; i < sounding; ++i)
        {
            const auto age = from + i;
            double sampleL, sampleR;
            if (age < kept->length())
            {
                sampleL = kept->left (age);
                sampleR = kept->right (age);
            }
            else
            {
                // A note that read the samples before this one takes up the oscillator where the first note
                // to get here left it.
                if (toneAge != age)
                    method = Method (sound, kept->end, frequency, sampleRate());

                method.next (times[i], sampleL, sampleR);
                toneAge = age + 1;

                // Only the sample just past the tone's end is added, so ages have no gaps. The
                // state is stored only when the sample was kept, so kept->end matches the last one
                // even after the budget is spent.
                if (age == kept->length() && kept->add (sampleL, sampleR))
                    method.store (kept->end);
            }

            l[i] += sampleL * amps[i] * envelope.gL;
            r[i] += sampleR * amps[i] * envelope.gR;
        }
    }

    // toneAge outlasts the block, so the state it describes must too.
    method.store (tone);
    envelope.finish();
}

} // namespace velmora::dsp
