#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <set>
#include <utility>

namespace velmora::testing
{

// The keys a plug-in's MIDI leaves sounding, block after block.
struct SoundingKeys
{
    using Key = std::pair<int, int>; // channel, note number

    std::set<Key> keys;

    // Takes in a block's MIDI; returns the keys it ended on its first sample.
    std::set<Key> follow (const juce::MidiBuffer& midi)
    {
        std::set<Key> endedAtStart;
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            const Key key { message.getChannel(), message.getNoteNumber() };
            if (message.isNoteOn())
                keys.insert (key);
            else if (message.isNoteOff())
            {
                keys.erase (key);
                if (m.samplePosition == 0)
                    endedAtStart.insert (key);
            }
        }
        return endedAtStart;
    }

    bool anyOn (int channel) const
    {
        for (const auto& key : keys)
            if (key.first == channel)
                return true;
        return false;
    }
};

} // namespace velmora::testing
