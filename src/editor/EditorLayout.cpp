// Where the window's controls sit at its design size, what is painted around them, and the order Tab
// walks them in.

#include "editor/Editor.h"

#include "Names.h"
#include "editor/WindowSize.h"

namespace velmora
{

namespace
{
    const juce::Rectangle<int> stageR { 10, 78, 1100, 362 };
    const juce::Rectangle<int> deckR { 10, 450, 1100, 226 };
    const juce::Rectangle<int> bottomR { 10, 686, 1100, 48 };

    // The deck's columns: the kick, clap, hats and stabs strips, then the groove controls.
    constexpr int stripX[] = { 24, 218, 412, 606, 868 };
    constexpr int stripW[] = { 186, 186, 186, 254, 228 };
    constexpr int groove = numParts;

    // A padlock is a square button beside what it locks, as tall as the smallest target we allow.
    constexpr int lockSide = 24;

    juce::Rectangle<float> area (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h).toFloat(); }

    // A caption engraved just above the control it names, as wide as the control.
    void drawCaptionAbove (juce::Graphics& g, const juce::String& text, const juce::Component& control)
    {
        theme::drawEngraved (g, text, area (control.getX(), control.getY() - 16, control.getWidth(), 14),
                             juce::Justification::centredLeft, 9.5f);
    }
} // namespace

void Editor::setReadingOrder()
{
    // Tab stays inside the window, and screen readers list its controls in the same order.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    const auto lock = [this] (Lockable item) { return lockButtons[static_cast<size_t> (item)].get(); };

    std::vector<juce::Component*> order { &loopStepper,    &backButton,
                                          &forwardButton,  &midiOnlyButtons[Processor::wholeLoop],
                                          &midiPlayButton, &randomButton,
                                          &lightsSelector, &playButton,
                                          &stage };

    for (int part = 0; part < numParts; ++part)
    {
        order.insert (order.end(),
                      { &partToggles[part], &midiOnlyButtons[static_cast<size_t> (part)],
                        lock (static_cast<Lockable> (part)), soundSteppers[part].get(), patternSteppers[part].get() });

        // The stabs strip holds the chords and the key beside its level knob.
        if (part == stabs)
            order.insert (order.end(), { &chordsStepper, lock (Lockable::chords), &keyStepper, lock (Lockable::key) });

        order.push_back (levelKnobs[part].get());
    }

    order.insert (order.end(), { &tempoKnob, &swingKnob, &pumpKnob, &spaceKnob, &volumeKnob, &meter, &barsSelector,
                                 &fillSelector, &exports });

    for (size_t k = 0; k < order.size(); ++k)
        order[k]->setExplicitFocusOrder (static_cast<int> (k) + 1);
}

//==============================================================================
void Editor::resized()
{
    // Everything is placed at the design size below, and shown at the window's.
    content.setBounds (0, 0, window::designWidth, window::designHeight);
    scaler.windowResized ({ &content, &noAudioNotice });

    loopStepper.setBounds (292, 14, 200, 28);
    backButton.setBounds (500, 12, 32, 32);
    forwardButton.setBounds (536, 12, 32, 32);
    midiOnlyButtons[Processor::wholeLoop].setBounds (576, 12, 92, 32);
    midiPlayButton.setBounds (676, 12, 92, 32);
    randomButton.setBounds (776, 12, 88, 32);
    lightsSelector.setBounds (872, 12, 124, 32);
    playButton.setBounds (1004, 12, 102, 32);

    stage.setBounds (stageR.reduced (12));
    noAudioNotice.setBounds (
        stage.getBounds().withSizeKeepingCentre (noAudioNotice.getIdealWidth(), 32).withY (stage.getY() + 14));

    // Each part's strip, top to bottom: the switches, the sound, the rhythm and the level. The stabs
    // strip holds the chords and the key beside a narrower level knob.
    for (int part = 0; part < numParts; ++part)
    {
        const auto x = stripX[part];
        auto& midiOnly = midiOnlyButtons[static_cast<size_t> (part)];

        partToggles[part].setBounds (x, 460, 90, 24);
        midiOnly.setBounds (x + 94, 460, 64, 24);
        placeLock (static_cast<Lockable> (part), midiOnly);
        soundSteppers[part]->setBounds (x, 504, stripW[part], 28);
        patternSteppers[part]->setBounds (x, 552, stripW[part], 28);

        const juce::Rectangle<int> levelRow { x, 584, stripW[part], 92 };
        levelKnobs[part]->setBounds (part == stabs ? levelRow.withLeft (levelRow.getRight() - 64)
                                                   : levelRow.withSizeKeepingCentre (94, 92));
    }

    chordsStepper.setBounds (stripX[stabs], 600, 158, 28);
    keyStepper.setBounds (stripX[stabs], 646, 112, 28);
    placeLock (Lockable::chords, chordsStepper);
    placeLock (Lockable::key, keyStepper);

    // The groove column: tempo, swing and pump over space and volume, the meter beside them.
    const auto grooveX = stripX[groove];
    tempoKnob.setBounds (grooveX, 484, 68, 92);
    swingKnob.setBounds (grooveX + 70, 484, 68, 92);
    pumpKnob.setBounds (grooveX + 140, 484, 68, 92);
    spaceKnob.setBounds (grooveX + 35, 582, 68, 92);
    volumeKnob.setBounds (grooveX + 105, 582, 68, 92);
    meter.setBounds (grooveX + 212, 490, 14, 176);

    // The bottom plate: the loop's length and its fill, then the export strip to the plate's end.
    barsSelector.setBounds (74, bottomR.getY() + 9, 140, 30);
    fillSelector.setBounds (barsSelector.getRight() + 34, bottomR.getY() + 9, 96, 30);
    exports.setBounds (bottomR.withLeft (fillSelector.getRight()));
}

void Editor::placeLock (Lockable item, const juce::Component& locked)
{
    const auto beside = locked.getBounds();
    lockButtons[static_cast<size_t> (item)]->setBounds (beside.getRight() + 4, beside.getCentreY() - lockSide / 2,
                                                        lockSide, lockSide);
}

void Editor::Content::paint (juce::Graphics& g)
{
    g.fillAll (theme::colour::bg);
    theme::drawHeader (g, getWidth(), owner.logo.get(), "Velmora", "Kicks, stabs & a dancefloor");

    for (const auto& plate : { stageR, deckR, bottomR })
        theme::drawPlate (g, plate.toFloat(), 8.0f);

    // A grooved line between neighbouring columns of the deck.
    const auto dividerTop = static_cast<float> (deckR.getY() + 14);
    const auto dividerBottom = static_cast<float> (deckR.getBottom() - 12);

    for (int column = 1; column <= groove; ++column)
    {
        const auto x = static_cast<float> (stripX[column]);

        g.setColour (theme::colour::groove);
        g.fillRect (juce::Rectangle<float> (x - 5.0f, dividerTop, 1.0f, dividerBottom - dividerTop));
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (juce::Rectangle<float> (x - 4.0f, dividerTop, 1.0f, dividerBottom - dividerTop));
    }

    for (int part = 0; part < numParts; ++part)
    {
        drawCaptionAbove (g, "Sound", *owner.soundSteppers[part]);
        drawCaptionAbove (g, "Rhythm", *owner.patternSteppers[part]);
    }

    drawCaptionAbove (g, "Chords", owner.chordsStepper);
    drawCaptionAbove (g,
                      owner.noteKeyShown >= 0
                          ? juce::String ("Key: ") + names::key[(size_t) owner.noteKeyShown] + " from a note"
                          : juce::String ("Key (minor)"),
                      owner.keyStepper);

    // A strip whose part a note holds is framed in light.
    for (int part = 0; part < numParts; ++part)
        if (((owner.litParts >> part) & 1u) != 0)
        {
            g.setColour (theme::colour::accent.withAlpha (0.8f));
            g.drawRoundedRectangle (area (stripX[part] - 6, deckR.getY() + 4, stripW[part] + 8, deckR.getHeight() - 8),
                                    6.0f, 1.5f);
        }

    theme::drawSectionTitle (g, "Groove", area (stripX[groove], owner.tempoKnob.getY() - 22, stripW[groove], 18));

    // The loop's length, engraved from the plate's edge up to its selector; not "Loop", which is an
    // export target in the same strip.
    const auto bars = owner.barsSelector.getBounds();
    const auto captionX = bottomR.getX() + 16;
    theme::drawEngraved (g, "Length", area (captionX, bars.getCentreY() - 9, bars.getX() - captionX, 18),
                         juce::Justification::centredLeft, 10.0f);

    const auto fill = owner.fillSelector.getBounds();
    theme::drawEngraved (g, "Fill",
                         area (bars.getRight() + 10, fill.getCentreY() - 9, fill.getX() - bars.getRight() - 10, 18),
                         juce::Justification::centredLeft, 10.0f);
}

} // namespace velmora
