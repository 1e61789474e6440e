/*
 * Pins down what a host can learn from the processor: its parameters with their order, defaults,
 * limits and texts, then its name, buses, programs and editor. The tests ask through JUCE's own
 * interfaces, going down to the plug-in's Parameter type only to read the choice lists. Every test
 * makes its own processor, so nothing set in one reaches another.
 */
#include "plugin/Parameters.h"
#include "Names.h"
#include "ParameterTable.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
using namespace velmora::testing;

TEST (Parameters, FreshInstanceListsEveryParameterInOrderWithTheirDefaults)
{
    const auto processor = makeProcessor();
    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), numParameters);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        // The processor lists its parameters by their base type; the ID and the version hint need
        // the derived one. The assertion after the cast ends the test before a null pointer is
        // used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        // JUCE's Audio Unit builds sort parameters by this hint first, so a different hint on one
        // parameter would move it in the host's list.
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.text);
        EXPECT_EQ (rawValue (*processor, expected.id), expected.value);
        // The texts carry their unit already, as in "-4.0 dB"; a label as well could make a host
        // show it twice.
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (Parameters, RangesChoicesAndTextsAtTheEnds)
{
    struct Case
    {
        const char* id;
        // In the parameter's own units, and allowed to lie outside its range.
        float value;
        const char* text;
    };

    // Values past an end are held there: -99 dB reads as -36.0 and 500 BPM as 160. Rounding comes
    // with the text: 37.4 shows as 37 %, and -0.04 dB as 0.0 without a minus sign left over.
    const Case cases[] = {
        { param::level[0].id, -36.0f, "-36.0 dB" },
        { param::level[3].id, 6.0f, "6.0 dB" },
        { param::level[1].id, -99.0f, "-36.0 dB" },
        { param::level[2].id, -0.04f, "0.0 dB" },
        { param::volume.id, -24.0f, "-24.0 dB" },
        { param::volume.id, 6.0f, "6.0 dB" },
        { param::volume.id, -7.3f, "-7.3 dB" },
        { param::swing.id, 0.0f, "0 %" },
        { param::swing.id, 100.0f, "100 %" },
        { param::space.id, 37.4f, "37 %" },
        { param::bpm.id, 80.0f, "80 BPM" },
        { param::bpm.id, 160.0f, "160 BPM" },
        { param::bpm.id, 500.0f, "160 BPM" },
        { param::sound[0].id, 7.0f, "Lo-Fi Box" },
        { param::sound[1].id, 3.0f, "Rim" },
        { param::pattern[3].id, 5.0f, "Call & answer" },
        { param::key.id, 11.0f, "B" },
        { param::bars.id, 0.0f, "1" },
        { param::lights.id, 1.0f, "Calm" },
        { param::on[2].id, 0.0f, "Off" },
    };

    // One processor serves all the cases, which is fine because each reads back only the parameter
    // it has just set.
    const auto processor = makeProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + juce::String (c.value));
        setRaw (*processor, c.id, c.value);
        EXPECT_EQ (processor->parameters().getParameter (c.id)->getCurrentValueAsText(), c.text);
    }
}

TEST (Parameters, TypedTextIsReadAsAPlainNumber)
{
    const auto processor = makeProcessor();
    auto* volume = processor->parameters().getParameter (param::volume.id);
    auto* tempo = processor->parameters().getParameter (param::bpm.id);

    // getValueForText() answers on the host's scale from 0 to 1, so the result is converted back
    // to decibels or BPM before comparing. That round trip can cost a last digit, hence the float
    // comparison with its small tolerance. The unit may be typed, as here, or left out, as for the
    // tempo.
    EXPECT_FLOAT_EQ (volume->convertFrom0to1 (volume->getValueForText ("-12.5 dB")), -12.5f);
    EXPECT_FLOAT_EQ (tempo->convertFrom0to1 (tempo->getValueForText ("98")), 98.0f);
}

TEST (Parameters, ChoiceListsAreTheNameTables)
{
    const auto processor = makeProcessor();

    for (int p = 0; p < numParts; ++p)
    {
        // The row with the choices belongs to the plug-in's own Parameter type, so the cast also
        // proves that the parameter was made as one.
        auto* sound = dynamic_cast<Parameter*> (processor->parameters().getParameter (param::sound[p].id));
        auto* pattern = dynamic_cast<Parameter*> (processor->parameters().getParameter (param::pattern[p].id));
        ASSERT_NE (sound, nullptr);
        ASSERT_NE (pattern, nullptr);

        // Sizes come first: the loops below run over the name tables, so a surplus choice at the
        // end would otherwise go unnoticed.
        ASSERT_EQ (sound->row().choices.size(), names::sounds (p).size);
        ASSERT_EQ (pattern->row().choices.size(), names::patterns (p).size);
        for (int i = 0; i < names::sounds (p).size; ++i)
            EXPECT_EQ (sound->row().choices[i], names::sounds (p)[i]);
        for (int i = 0; i < names::patterns (p).size; ++i)
            EXPECT_EQ (pattern->row().choices[i], names::patterns (p)[i]);
    }

    auto* chords = dynamic_cast<Parameter*> (processor->parameters().getParameter (param::chords.id));
    ASSERT_NE (chords, nullptr);
    // Chords are checked by their count and last entry, index 5 of 6; the entries between are not
    // compared here.
    EXPECT_EQ (chords->row().choices.size(), 6);
    EXPECT_EQ (chords->row().choices[5], "Uplifting");
}

TEST (Identity, WhatTheHostIsTold)
{
    const auto processor = makeProcessor();

    EXPECT_EQ (processor->getName(), "QLM Velmora");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_TRUE (processor->producesMidi());
    // The tail tells a host how long to keep processing after the music stops, so that what still
    // rings is not cut off.
    EXPECT_EQ (processor->getTailLengthSeconds(), 2.0);
    EXPECT_EQ (processor->getBusCount (true), 0);
    // An assertion, since the loop below dereferences each of the five buses.
    ASSERT_EQ (processor->getBusCount (false), 5);
    const char* const outputNames[] = { "Output", "Kick", "Clap", "Hats", "Stabs" };
    // The order of the names is the bus order: main first, then the parts as they are numbered
    // elsewhere. Only the main output starts enabled, so a host that never asks for the others
    // gets a single stereo pair.
    for (int bus = 0; bus < 5; ++bus)
    {
        EXPECT_EQ (processor->getBus (false, bus)->getName(), outputNames[bus]);
        EXPECT_EQ (processor->getBus (false, bus)->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (processor->getBus (false, bus)->isEnabledByDefault(), bus == 0) << outputNames[bus];
    }

    // The programs are the factory loops, which cannot be renamed; a new instance is on the first.
    EXPECT_EQ (processor->getNumPrograms(), 17);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_FALSE (processor->isFactoryLoopChanged());
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getProgramName (0), "Velmora Default");
    EXPECT_EQ (processor->getProgramName (1), "Deep Night");
    // Valid programs run from 0 to 16, so these are the nearest index outside at either end. Both
    // give an empty name.
    for (const int index : { 17, -1 })
        EXPECT_EQ (processor->getProgramName (index), "");
    // Selecting a program that does not exist leaves the current one in place.
    processor->setCurrentProgram (17);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST (Identity, TheEditorIsTheOneItsFactoryMakes)
{
    // Made without an editor factory, the processor has to say that it has no editor and return
    // null when asked for one.
    const auto bare = makeProcessor();
    EXPECT_FALSE (bare->hasEditor());
    EXPECT_EQ (bare->createEditorIfNeeded(), nullptr);

    // Records which processor the factory was called with; it stays null until the factory runs.
    Processor* madeFor = nullptr;
    Processor processor (
        [&madeFor] (Processor& p) -> juce::AudioProcessorEditor*
        {
            madeFor = &p;
            return new juce::GenericAudioProcessorEditor (p);
        });
    // The answer has to come from the presence of a factory alone, without building an editor to
    // find out.
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (madeFor, nullptr) << "nothing is made before the host asks";

    // The caller owns the editor. Being declared after the processor, it is destroyed first, while
    // the processor it refers to still exists.
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (madeFor, &processor);
    EXPECT_EQ (processor.getActiveEditor(), editor.get());
}

TEST (Identity, MainOutputMonoOrStereoEachPartOutputStereoOrOff)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto off = juce::AudioChannelSet::disabled();
    const auto surround = juce::AudioChannelSet::create5point1();

    struct Case
    {
        std::vector<juce::AudioChannelSet> outputs; // main, kick, clap, hats, stabs
        bool accepted;
    };

    // A layout needs exactly five outputs: one alone is refused, and so is a sixth, even when
    // switched to stereo. The main output may be mono but not off, whereas a part may be off but
    // not mono.
    const Case cases[] = {
        { { stereo, off, off, off, off }, true },
        { { mono, off, off, off, off }, true },
        { { stereo, stereo, stereo, stereo, stereo }, true },
        { { mono, off, stereo, off, stereo }, true },
        { { surround, off, off, off, off }, false },
        { { juce::AudioChannelSet::quadraphonic(), off, off, off, off }, false },
        { { off, stereo, off, off, off }, false },
        { { stereo, mono, off, off, off }, false },
        { { stereo, off, off, surround, off }, false },
        { { stereo }, false },
        { { stereo, off, off, off, off, stereo }, false },
        { {}, false },
    };

    const auto processor = makeProcessor();

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Collects the layout in words, since a bare true or false in a failure would not tell
        // which row it came from.
        juce::String description;
        for (const auto& output : c.outputs)
        {
            layout.outputBuses.add (output);
            description << output.getDescription() << " | ";
        }
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted) << description;
    }

    // Starts from the processor's current layout, so that the added input is the one thing left to
    // refuse.
    auto withInput = processor->getBusesLayout();
    withInput.inputBuses.add (stereo);
    EXPECT_FALSE (processor->isBusesLayoutSupported (withInput)) << "an instrument takes no audio in";
}

} // namespace velmora
