#include "theme/LookAndFeel.h"

// The dialogs JUCE draws for us (the question before a file is replaced, the file browser used where
// the system has no save dialog) in the window's colours and typefaces, so that they read as part of
// the product rather than as JUCE's stock grey.

namespace velmora::theme
{

namespace
{
    // AlertWindow keeps this much of its left side free for the icon when it has one.
    constexpr int alertIconColumn = 80;

    // JUCE's own components ask for the default typeface by name; ours stand in for it.
    juce::Font themed (const juce::Font& font)
    {
        if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
            return font;
        return body (font.getHeight(), font.isBold());
    }
} // namespace

void LookAndFeel::setDialogColours()
{
    // The scheme colours every JUCE component we do not colour one by one below.
    setColourScheme ({ colour::bg, colour::plate, colour::plateHi, colour::groove, colour::text, colour::accent,
                       juce::Colours::white, colour::accent.withAlpha (0.35f), colour::text });

    setColour (juce::FileChooserDialogBox::titleTextColourId, colour::text);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, colour::plateHi);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, colour::text);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, colour::textDim);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, colour::plateHi);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, colour::text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, colour::accent.withAlpha (0.35f));
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, colour::text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, juce::Colours::white);
    setColour (juce::ListBox::outlineColourId, colour::groove);
}

juce::AlertWindow* LookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                   const juce::String& button1, const juce::String& button2,
                                                   const juce::String& button3, juce::MessageBoxIconType iconType,
                                                   int numButtons, juce::Component* associatedComponent)
{
    auto* alert = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                     associatedComponent);

    // A question box is a window of its own on the desktop, so it would not inherit this look from the
    // window that asks. It goes when this look does (the window closes), never the other way round.
    alert->setLookAndFeel (this);
    return alert;
}

juce::AttributedString LookAndFeel::createFileChooserHeaderText (const juce::String& title,
                                                                 const juce::String& instructions)
{
    // The title alone when there are no instructions: no blank lines left for them.
    juce::AttributedString text;
    text.setJustification (juce::Justification::centredLeft);
    const auto colour = findColour (juce::FileChooserDialogBox::titleTextColourId);
    text.append (title, uiBold (16.0f), colour);
    if (instructions.isNotEmpty())
        text.append ("\n" + instructions, body (14.0f), colour);
    return text;
}

juce::Rectangle<float> LookAndFeel::alertIconArea (const juce::Rectangle<int>& textArea)
{
    constexpr float side = 40.0f;
    return { static_cast<float> (textArea.getX()) + 0.5f * (alertIconColumn - side) - 4.0f, 28.0f, side, side };
}

void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    constexpr float corner = 8.0f;

    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), corner, 1.0f);

    auto iconSpace = 0;
    const auto type = alert.getAlertType();

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const auto icon = alertIconArea (textArea);
        const auto warning = type == juce::MessageBoxIconType::WarningIcon;
        const auto tint = warning ? colour::amber : colour::accent;

        g.setColour (tint.withAlpha (0.18f));
        g.fillEllipse (icon);
        g.setColour (tint);
        g.drawEllipse (icon.reduced (1.0f), 2.0f);
        g.setFont (display (0.62f * icon.getHeight(), true));
        g.drawText (warning                                      ? "!"
                    : type == juce::MessageBoxIconType::InfoIcon ? "i"
                                                                 : "?",
                    icon, juce::Justification::centred, false);

        iconSpace = alertIconColumn;
    }

    const juce::Rectangle<int> textBounds { textArea.getX() + iconSpace, 30, textArea.getWidth() - iconSpace,
                                            alert.getHeight() - getAlertWindowButtonHeight() - 50 };
    textLayout.draw (g, textBounds.toFloat());
}

juce::Font LookAndFeel::getAlertWindowTitleFont() { return uiBold (16.0f); }

juce::Font LookAndFeel::getAlertWindowMessageFont() { return body (14.0f); }

juce::Font LookAndFeel::getAlertWindowFont() { return body (13.0f); }

juce::Font LookAndFeel::getLabelFont (juce::Label& label) { return themed (label.getFont()); }

void LookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                      const juce::String& filename, juce::Image* icon,
                                      const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                                      bool isDirectory, bool isItemSelected, int,
                                      juce::DirectoryContentsDisplayComponent&)
{
    if (isItemSelected)
        g.fillAll (findColour (juce::DirectoryContentsDisplayComponent::highlightColourId));

    constexpr int iconWidth = 32;
    const juce::Rectangle<float> iconArea { 4.0f, 3.0f, iconWidth - 8.0f, static_cast<float> (height) - 6.0f };

    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 4, 3, iconWidth - 8, height - 6,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    else if (auto* drawable = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        drawable->drawWithin (g, iconArea,
                              juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    auto row = juce::Rectangle<int> { iconWidth, 0, width - iconWidth, height };
    const auto nameColour = isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                           : juce::DirectoryContentsDisplayComponent::textColourId;

    // Size and date in columns of their own where the row has room for them.
    if (width > 450 && ! isDirectory)
    {
        g.setFont (body (0.5f * static_cast<float> (height)));
        g.setColour (colour::textDim);
        g.drawFittedText (
            fileTimeDescription,
            row.removeFromRight (juce::roundToInt (0.2f * static_cast<float> (width))).withTrimmedRight (8),
            juce::Justification::centredRight, 1);
        g.drawFittedText (
            fileSizeDescription,
            row.removeFromRight (juce::roundToInt (0.1f * static_cast<float> (width))).withTrimmedRight (8),
            juce::Justification::centredRight, 1);
    }

    g.setFont (body (0.6f * static_cast<float> (height)));
    g.setColour (findColour (nameColour));
    g.drawFittedText (filename, row.withTrimmedRight (4), juce::Justification::centredLeft, 1);
}

void LookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                              juce::DirectoryContentsDisplayComponent* list,
                                              juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                              juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    LookAndFeel_V4::layoutFileBrowserComponent (browser, list, preview, currentPathBox, filenameBox, goUpButton);

    // The name box keeps the font it was given; typed text takes the box's font.
    filenameBox->setFont (body (14.0f));
    filenameBox->applyFontToAllText (body (14.0f));
}

void LookAndFeel::drawResizableWindowBorder (juce::Graphics& g, int width, int height, const juce::BorderSize<int>&,
                                             juce::ResizableWindow&)
{
    // The file browser opens over the club: an edge keeps the two apart.
    g.setColour (colour::groove.brighter (0.25f));
    g.drawRect (0, 0, width, height, 1);
}

} // namespace velmora::theme
