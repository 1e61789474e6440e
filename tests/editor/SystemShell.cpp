#include "SystemShell.h"

#if JUCE_WINDOWS
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace velmora::testing
{

#if JUCE_WINDOWS
juce::File documentsFolder()
{
    PWSTR path = nullptr;
    juce::File folder;
    if (SHGetKnownFolderPath (FOLDERID_Documents, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK)
        folder = juce::File (juce::String (path));
    CoTaskMemFree (path);
    return folder;
}

bool moveDocumentsFolder (const juce::File& folder)
{
    return SHSetKnownFolderPath (FOLDERID_Documents, 0, nullptr, folder.getFullPathName().toWideCharPointer()) == S_OK;
}

namespace
{
    // The dialog's name box: its only text field that is shown.
    BOOL CALLBACK findNameBox (HWND child, LPARAM found)
    {
        wchar_t className[16] = {};
        GetClassNameW (child, className, 16);
        if (lstrcmpiW (className, L"Edit") != 0 || ! IsWindowVisible (child))
            return TRUE;

        *reinterpret_cast<HWND*> (found) = child;
        return FALSE;
    }
} // namespace

bool answerSaveDialog (const juce::String& title, const juce::File& file)
{
    const auto dialog = FindWindowW (nullptr, title.toWideCharPointer());
    HWND nameBox = nullptr;
    if (dialog == nullptr || (EnumChildWindows (dialog, findNameBox, (LPARAM) &nameBox), nameBox == nullptr))
        return false;

    SendMessageW (nameBox, WM_SETTEXT, 0, (LPARAM) file.getFullPathName().toWideCharPointer());
    PostMessageW (dialog, WM_COMMAND, MAKEWPARAM (IDOK, BN_CLICKED), 0);
    return true;
}
#else
juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

bool moveDocumentsFolder (const juce::File&) { return false; }

bool answerSaveDialog (const juce::String&, const juce::File&) { return false; }
#endif

} // namespace velmora::testing
