// A song sounds the same at every sample rate a host may run at: every sound of every part has, at each
// rate, the level it has at 48 kHz in the band both rates hold, and starts when it starts at 48 kHz; the
// reverb's tail keeps its level and its highs.
//
// A drum is mostly noise, so the level of one hit strays from that of the next. Its level is measured over
// many hits, each with noise of its own: enough that two renders at 48 kHz with different noise agree to
// within about 0.05 dB. Every render prints its figures.

#include "Names.h"
#include "engine/ClapVoice.h"
#include "engine/Engine.h"
#include "engine/Fft.h"
#include "engine/HatVoice.h"
#include "engine/KickVoice.h"
#include "engine/Noise.h"
#include "engine/Reverb.h"
#include "engine/StabVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace velmora;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double referenceRate = 48000.0;
const double otherRates[] = { 22050.0, 44100.0, 88200.0, 96000.0, 192000.0 };

// Less than a mastering engineer hears on a whole sound.
constexpr double toleranceDb = 0.25;

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (size_t n) : left (n), right (n) {}
};

struct Band
{
    double low, high; // Hz
};

// From 20 Hz up to 90 % of the lower of the two Nyquist frequencies.
Band sharedBand (double rate) { return { 20.0, 0.45 * std::min (rate, referenceRate) }; }

// The energy of both channels in each band: the integral over time of the squared signal, as seconds
// times the square of full scale, which a sound has alike at every rate. Both channels go through one
// transform, the left as its real part and the right as its imaginary one: summed over a band and its
// mirror image, their cross terms cancel.
std::vector<double> bandEnergies (const Stereo& x, double rate, const std::vector<Band>& bands)
{
    size_t n = 1;
    while (n < x.left.size())
        n <<= 1;
    std::vector<std::complex<double>> z (n);
    for (size_t i = 0; i < x.left.size(); ++i)
        z[i] = { x.left[i], x.right[i] };
    velmora::testing::fftInPlace (z);

    std::vector<double> energies (bands.size(), 0.0);
    for (size_t k = 0; k < n; ++k)
    {
        const double f = static_cast<double> (std::min (k, n - k)) * rate / static_cast<double> (n);
        for (size_t b = 0; b < bands.size(); ++b)
            if (f >= bands[b].low && f < bands[b].high)
                energies[b] += std::norm (z[k]);
    }
    for (auto& e : energies)
        e /= static_cast<double> (n) * rate;
    return energies;
}

double decibels (double energy, double reference) { return 10.0 * std::log10 (energy / reference); }

//==============================================================================
struct Sound
{
    int part, index;

    std::string name() const
    {
        std::string s = std::string (names::part[part]) + "_" + names::sounds (part)[index];
        std::replace_if (
            s.begin(), s.end(), [] (char c) { return std::isalnum (static_cast<unsigned char> (c)) == 0; }, '_');
        return s;
    }
};

std::vector<Sound> allSounds()
{
    std::vector<Sound> sounds;
    const int counts[numParts] = { dsp::KickVoice::numShapes, dsp::ClapVoice::numShapes, dsp::HatVoice::numShapes,
                                   dsp::StabVoice::numShapes };
    for (int part = 0; part < numParts; ++part)
        for (int index = 0; index < counts[part]; ++index)
            sounds.push_back ({ part, index });
    return sounds;
}

// How many hits of a part are measured, and over how long a window each: the narrow band-pass of the
// claps lets through the least noise, so they need the most hits. Every window ends in the same fade at
// every rate, so a tail cut short is measured alike.
struct Hits
{
    int count;
    double seconds;
};
constexpr Hits hitsOf[numParts] = { { 8, 0.5 }, { 160, 0.45 }, { 128, 0.35 }, { 6, 1.2 } };
constexpr double fadeShare = 0.25;

// Hit k of a sound: a drum with noise of its own, hats open and closed by turns, the stabs one note after
// another of a spread chord, each held for 0.3 s.
Stereo renderHit (const Sound& sound, int k, double rate)
{
    const auto count = static_cast<size_t> (std::lround (hitsOf[sound.part].seconds * rate));
    Stereo out (count);
    const auto seed = static_cast<uint32_t> (1000 + 7919 * k);

    auto play = [&out] (auto& voice)
    { voice.render (out.left.data(), out.right.data(), static_cast<int> (out.left.size())); };
    switch (sound.part)
    {
        case kick:
        {
            dsp::KickVoice v;
            v.prepare (rate);
            v.start (sound.index, 1.0f, seed);
            play (v);
            break;
        }
        case clap:
        {
            dsp::ClapVoice v;
            v.prepare (rate);
            v.start (sound.index, 1.0f, seed);
            play (v);
            break;
        }
        case hats:
        {
            dsp::HatVoice v;
            v.prepare (rate);
            v.start (sound.index, k % 2 == 1, 1.0f, seed);
            play (v);
            break;
        }
        default:
        {
            constexpr int chord[] = { 53, 60, 64, 67, 72, 77 };
            dsp::StabVoice v;
            v.prepare (rate);
            v.start (sound.index, chord[k % 6], 0.9f, static_cast<int> (std::lround (0.3 * rate)), 0.5f);
            play (v);
            break;
        }
    }

    const double fadeStart = (1.0 - fadeShare) * hitsOf[sound.part].seconds;
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double> (i) / rate - fadeStart;
        if (t > 0.0)
        {
            const double gain = 0.5 + 0.5 * std::cos (pi * t / (fadeShare * hitsOf[sound.part].seconds));
            out.left[i] = static_cast<float> (out.left[i] * gain);
            out.right[i] = static_cast<float> (out.right[i] * gain);
        }
    }
    return out;
}

std::vector<double> hitsEnergies (const Sound& sound, double rate, const std::vector<Band>& bands)
{
    std::vector<double> total (bands.size(), 0.0);
    for (int k = 0; k < hitsOf[sound.part].count; ++k)
    {
        const auto energies = bandEnergies (renderHit (sound, k, rate), rate, bands);
        for (size_t b = 0; b < bands.size(); ++b)
            total[b] += energies[b];
    }
    return total;
}

// The time of the part's first note when the part plays alone through the engine at 120 bpm, from 20 ms
// before it, a time that falls on a sample at every rate: when its first sample passes 80 dB below the
// loudest of its first 100 ms.
double onsetSeconds (const Sound& sound, double rate)
{
    constexpr double bpm = 120.0;
    constexpr double leadSeconds = 0.02;
    constexpr int block = 256;

    Settings settings;
    std::fill (std::begin (settings.on), std::end (settings.on), false);
    settings.on[sound.part] = true;
    MixSettings mix;
    mix.sound[sound.part] = sound.index;
    mix.space = 0.0f;

    auto engine = std::make_unique<Engine>();
    engine->setMix (mix);
    engine->prepare (rate, block);
    engine->setSettings (settings);

    const double startBeat = engine->getEvents().events[0].start - leadSeconds * bpm / 60.0;
    const auto count = static_cast<size_t> (std::lround ((leadSeconds + 0.1) * rate));
    Stereo out (count);
    for (size_t done = 0; done < count; done += block)
    {
        const int n = static_cast<int> (std::min<size_t> (block, count - done));
        engine->process (out.left.data() + done, out.right.data() + done, n,
                         startBeat + static_cast<double> (done) * bpm / (60.0 * rate), bpm, true);
    }

    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i)
        peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
    for (size_t i = 0; i < count; ++i)
        if (std::max (std::abs (out.left[i]), std::abs (out.right[i])) > 1e-4f * peak)
            return static_cast<double> (i) / rate - leadSeconds;
    return HUGE_VAL;
}

// Two sounds alias on purpose, and below 48 kHz some of what they fold back lands in the band measured: the
// naive square bank of Metallic, whose harmonics fold back at 11 kHz at 22.05 kHz, and the 16 kHz
// sample-and-hold of Dusty, whose clock moves by up to a sample at a rate it does not divide, 44.1 kHz.
double levelToleranceDb (const Sound& sound, double rate)
{
    const std::string name = names::sounds (sound.part)[sound.index];
    const bool aliases = sound.part == hats && (name == "Metallic" || name == "Dusty");
    return aliases && rate < referenceRate ? 0.5 : toleranceDb;
}

// Within a sample of the lower rate. A crushed sound changes only on its crusher's clock, and which of its
// first held values is the first to round to a step above silence depends on its noise: it may start one
// held value sooner or later.
double onsetToleranceSeconds (const Sound& sound, double rate)
{
    int holdSamples = 0;
    if (sound.part == kick && dsp::KickVoice::shape (sound.index).crush > 0.0f)
        holdSamples = dsp::KickVoice::crushHoldSamples;
    if (sound.part == hats && dsp::HatVoice::shape (sound.index).crush > 0.0f)
        holdSamples = dsp::HatVoice::crushHoldSamples;
    return 1.0 / std::min (rate, referenceRate) + holdSamples / referenceRate;
}

void PrintTo (const Sound& sound, std::ostream* out) { *out << sound.name(); }

class SampleRate : public ::testing::TestWithParam<Sound>
{
};
} // namespace

TEST_P (SampleRate, EverySoundKeepsItsLevelInTheBandBothRatesHold)
{
    const Sound sound = GetParam();
    std::vector<Band> bands;
    for (const double rate : otherRates)
        bands.push_back (sharedBand (rate));
    const auto reference = hitsEnergies (sound, referenceRate, bands);

    std::string figures = sound.name() + ", dB against 48 kHz:";
    for (size_t r = 0; r < std::size (otherRates); ++r)
    {
        const double rate = otherRates[r];
        const double db = decibels (hitsEnergies (sound, rate, { bands[r] })[0], reference[r]);
        char text[48];
        std::snprintf (text, sizeof text, " %g kHz %+.2f", rate / 1000.0, db);
        figures += text;
        EXPECT_NEAR (db, 0.0, levelToleranceDb (sound, rate)) << sound.name() << " at " << rate << " Hz";
    }
    std::printf ("%s\n", figures.c_str());
}

TEST_P (SampleRate, EverySoundStartsWhenItStartsAt48kHz)
{
    const Sound sound = GetParam();
    const double reference = onsetSeconds (sound, referenceRate);
    ASSERT_LT (reference, 0.01) << sound.name() << " should start within 10 ms of its note";

    for (const double rate : otherRates)
        EXPECT_NEAR (onsetSeconds (sound, rate), reference, onsetToleranceSeconds (sound, rate))
            << sound.name() << " at " << rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P (EverySound, SampleRate, ::testing::ValuesIn (allSounds()),
                          [] (const ::testing::TestParamInfo<Sound>& param) { return param.param.name(); });

// The reverb's answer to bursts of noise of the same power per hertz at every rate: its delays last the
// same time at every rate and its damping is retuned, so its tail has the level and the highs it has at
// 48 kHz. Its resonances fall a little differently at every rate, which the bursts average out.
TEST (SampleRateReverb, TailKeepsItsLevelAndItsHighs)
{
    auto energies = [] (double rate, const std::vector<Band>& bands)
    {
        constexpr int bursts = 16;
        std::vector<double> total (bands.size(), 0.0);
        for (int k = 0; k < bursts; ++k)
        {
            dsp::Reverb reverb;
            reverb.prepare (rate, Engine::reverbRoomSize, Engine::reverbDamping);
            Stereo x (static_cast<size_t> (1.5 * rate));
            dsp::XorShift32 noise;
            noise.seed (static_cast<uint32_t> (1000 + 7919 * k));
            const auto level = static_cast<float> (std::sqrt (rate / referenceRate));
            for (size_t i = 0; i < static_cast<size_t> (0.05 * rate); ++i)
            {
                x.left[i] = noise.next() * level;
                x.right[i] = noise.next() * level;
            }
            reverb.processStereo (x.left.data(), x.right.data(), static_cast<int> (x.left.size()));
            const auto e = bandEnergies (x, rate, bands);
            for (size_t b = 0; b < bands.size(); ++b)
                total[b] += e[b];
        }
        return total;
    };

    std::string figures = "reverb, dB against 48 kHz, whole band / from 4 kHz:";
    for (const double rate : otherRates)
    {
        const std::vector<Band> bands = { sharedBand (rate), { 4000.0, sharedBand (rate).high } };
        const auto got = energies (rate, bands);
        const auto reference = energies (referenceRate, bands);
        const double whole = decibels (got[0], reference[0]);
        const double highs = decibels (got[1], reference[1]);
        char text[64];
        std::snprintf (text, sizeof text, " %g kHz %+.2f / %+.2f", rate / 1000.0, whole, highs);
        figures += text;
        EXPECT_NEAR (whole, 0.0, toleranceDb) << rate << " Hz";
        EXPECT_NEAR (highs, 0.0, toleranceDb) << rate << " Hz, from 4 kHz up";
    }
    std::printf ("%s\n", figures.c_str());
}
