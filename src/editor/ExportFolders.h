#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

// Where exports are saved until the user picks another folder: Documents/Quillmere/Velmora Exports.
// Not created here.
juce::File exportFolder();

// The folder that dragged exports are written to before the host picks them up: "QLM Velmora" in
// the temporary folder `root`, created if needed. That path is predictable and the temporary folder
// is shared, so the folder is only used when it is a real folder (not a symbolic link) that belongs
// to this user and that no one else may write to. Otherwise the files go to a private folder with
// an unguessable name under `root`, made once and reused while it stays private. Returns an
// empty File when neither can be had.
juce::File dragFolder (const juce::File& root = juce::File::getSpecialLocation (juce::File::tempDirectory));

// A new, empty folder inside the drag folder for one dragged file, so that the file keeps its
// plain name and no later export ever writes over a file a host may still refer to. Empty File
// when none can be made.
juce::File newDragFileFolder (const juce::File& root = juce::File::getSpecialLocation (juce::File::tempDirectory));

} // namespace velmora
