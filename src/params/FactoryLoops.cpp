#include "params/FactoryLoops.h"

#include "Names.h"
#include "params/ParameterTable.h"

namespace velmora
{

// Kick sounds: 0 Classic House, 1 Deep Round, 2 Punchy, 3 Long Sub, 4 Tight Club, 5 Disco Thump,
//   6 Analog Boom, 7 Lo-Fi Box; rhythms: 0 Four on the floor, 1 Four + pickup, 2 Shuffle kick, 3 Half time.
// Clap sounds: 0 Classic Clap, 1 Big Room, 2 Snap, 3 Rim; rhythms: 0 2 & 4, 1 + ghosts, 2 Only 4, 3 + fill.
// Hat sounds: 0 Crisp, 1 Metallic, 2 Shaker, 3 Dusty; rhythms: 0 Offbeat open, 1 16ths + open,
//   2 Swing offbeat, 3 Tight 8ths.
// Stab sounds: 0 Organ, 1 Piano, 2 Deep Chord, 3 Rave, 4 Pluck, 5 Brass, 6 Warm Pad, 7 Vocal; rhythms:
//   0 Offbeats, 1 Chicago, 2 Deep sync, 3 Pumping 8ths, 4 Long chords, 5 Call & answer.
// Chords: 0 Deep minor, 1 Classic house, 2 Garage lift, 3 Soulful, 4 One chord, 5 Uplifting.
const std::vector<FactoryLoop>& factoryLoops()
{
    // clang-format off
    static const std::vector<FactoryLoop> loops {
        // name                kick              clap              hats              stabs             chords key bars swing space bpm  volume pump fill
        { "Velmora Default",   { 0, 0, 0.0f },   { 0, 0, -4.0f },  { 0, 0, -6.0f },  { 2, 0, -3.0f },  0, 9,  2, 15, 25, 124, -4.0f },
        { "Deep Night",        { 1, 0, 0.0f },   { 2, 0, -6.0f },  { 3, 2, -8.0f },  { 2, 2, -4.0f },  0, 2,  2, 22, 35, 121, -4.0f },
        { "Chicago Jack",      { 0, 0, 0.0f },   { 0, 1, -4.0f },  { 0, 1, -7.0f },  { 1, 1, -4.0f },  1, 5,  1, 12, 20, 124, -4.0f },
        { "Garage Shuffle",    { 2, 2, -1.0f },  { 3, 1, -5.0f },  { 2, 2, -6.0f },  { 0, 5, -5.0f },  2, 3,  2, 38, 22, 130, -5.0f },
        { "Disco Floor",       { 5, 0, 0.0f },   { 1, 0, -5.0f },  { 1, 0, -8.0f },  { 5, 3, -6.0f },  3, 7,  2, 8,  30, 120, -3.0f },
        { "Rave Signal",       { 6, 1, -1.0f },  { 1, 3, -5.0f },  { 0, 1, -7.0f },  { 3, 0, -5.0f },  4, 4,  1, 0,  25, 128, -3.5f },
        { "Soul Keys",         { 0, 0, 0.0f },   { 0, 1, -5.0f },  { 3, 0, -7.0f },  { 1, 1, -4.0f },  3, 0,  2, 16, 30, 122, -4.0f },
        { "Warm Haze",         { 3, 3, 0.0f },   { 3, 2, -6.0f },  { 2, 0, -8.0f },  { 6, 4, -5.0f },  0, 11, 2, 10, 55, 118, -5.0f },
        { "Vocal Lift",        { 4, 0, 0.0f },   { 2, 0, -5.0f },  { 0, 3, -8.0f },  { 7, 5, -5.0f },  5, 8,  2, 14, 30, 124, -5.0f },
        { "Basement Tape",     { 7, 0, -1.0f },  { 3, 0, -5.0f },  { 3, 2, -7.0f },  { 4, 2, -5.0f },  4, 2,  1, 30, 15, 118, -4.0f },
        { "Organ Jam",         { 0, 1, 0.0f },   { 0, 3, -5.0f },  { 1, 1, -8.0f },  { 0, 3, -6.0f },  1, 10, 2, 18, 20, 126, -3.5f },
        { "Pluck Garden",      { 1, 0, 0.0f },   { 2, 2, -6.0f },  { 2, 3, -7.0f },  { 4, 0, -4.0f },  2, 6,  2, 20, 35, 123, -4.0f },
        { "Brass Parade",      { 2, 1, -1.0f },  { 1, 0, -5.0f },  { 0, 0, -7.0f },  { 5, 1, -6.0f },  5, 1,  2, 10, 25, 125, -3.5f },
        { "Sub Pressure",      { 3, 0, -1.0f },  { 2, 1, -6.0f },  { 1, 2, -8.0f },  { 2, 3, -6.0f },  4, 9,  1, 12, 20, 124, -4.0f },
        { "Tight Club",        { 4, 0, 0.0f },   { 0, 0, -4.0f },  { 0, 3, -7.0f },  { 3, 5, -6.0f },  1, 4,  0, 0,  18, 127, -3.0f },
        { "Sunrise Pads",      { 1, 3, 0.0f },   { 3, 2, -6.0f },  { 3, 0, -8.0f },  { 6, 4, -5.0f },  5, 2,  2, 12, 60, 119, -4.0f },
        { "Piano Anthem",      { 6, 0, -1.0f },  { 1, 3, -5.0f },  { 0, 1, -8.0f },  { 1, 3, -6.0f },  5, 7,  2, 10, 28, 126, -3.0f, 0.0f, 2 },
    };
    // clang-format on
    return loops;
}

ParameterValues FactoryLoop::applyTo (const ParameterValues& current) const
{
    auto values = current;
    const Part* parts[] = { &kick, &clap, &hats, &stabs };
    for (int p = 0; p < numParts; ++p)
    {
        values.set (param::on[p].slot, 1.0f);
        values.set (param::sound[p].slot, static_cast<float> (parts[p]->sound));
        values.set (param::pattern[p].slot, static_cast<float> (parts[p]->rhythm));
        values.set (param::level[p].slot, parts[p]->levelDb);
    }
    values.set (param::chords.slot, static_cast<float> (chords));
    values.set (param::key.slot, static_cast<float> (key));
    values.set (param::bars.slot, static_cast<float> (barsIndex));
    values.set (param::swing.slot, swingPercent);
    values.set (param::space.slot, spacePercent);
    values.set (param::bpm.slot, bpm);
    values.set (param::volume.slot, volumeDb);
    values.set (param::pump.slot, pumpPercent);
    values.set (param::fill.slot, static_cast<float> (fill));
    return values;
}

int factoryLoopIndex (const juce::String& name)
{
    const auto& loops = factoryLoops();
    for (size_t i = 0; i < loops.size(); ++i)
        if (name.equalsIgnoreCase (loops[i].name))
            return static_cast<int> (i);
    return -1;
}

} // namespace velmora
