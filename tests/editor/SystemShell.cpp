/*
 * Reads and writes the Documents setting in the current user's registry, and fills in an open save
 * dialog by sending messages to its window.
 */
#include "SystemShell.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace velmora::testing
{

namespace
{
    const wchar_t* const shellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

    // The dialog's name box: its only text field that is shown.
    BOOL CALLBACK findNameBox (HWND child, LPARAM found)
    {
        wchar_t className[16] = {};
        GetClassNameW (child, className, 16);
        if (lstrcmpiW (className, L"Edit") != 0 || ! IsWindowVisible (child))
            return TRUE;

        *reinterpret_cast<HWND*> (found) = child;
        // Ends the enumeration, so the first match stands.
        return FALSE;
    }
} // namespace

juce::String documentsSetting()
{
    wchar_t value[1024] = {};
    DWORD size = sizeof (value);
    // Variables in the stored path are left unexpanded, so that writing the value back restores it
    // as it was.
    const auto read = RegGetValueW (HKEY_CURRENT_USER, shellFolders, L"Personal",
                                    RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value, &size);
    return read == ERROR_SUCCESS ? juce::String (value) : juce::String();
}

bool setDocumentsSetting (const juce::String& path)
{
    const auto text = path.toWideCharPointer();
    // The size in bytes includes the terminating null, which the registry expects to be counted
    // for a string.
    const auto bytes =
        (DWORD) juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))
            .sizeInBytes();
    return RegSetKeyValueW (HKEY_CURRENT_USER, shellFolders, L"Personal", REG_EXPAND_SZ, text, bytes) == ERROR_SUCCESS;
}

bool answerSaveDialog (const juce::String& title, const juce::File& file)
{
    const auto dialog = FindWindowW (nullptr, title.toWideCharPointer());
    HWND nameBox = nullptr;
    // The children are searched only once the dialog has been found.
    if (dialog == nullptr || (EnumChildWindows (dialog, findNameBox, (LPARAM) &nameBox), nameBox == nullptr))
        return false;

    // Sent, not posted, so the path is in the box before the button message goes out. That one is
    // posted, so this returns without waiting for the dialog to act on it.
    SendMessageW (nameBox, WM_SETTEXT, 0, (LPARAM) file.getFullPathName().toWideCharPointer());
    PostMessageW (dialog, WM_COMMAND, MAKEWPARAM (IDOK, BN_CLICKED), 0);
    return true;
}

} // namespace velmora::testing
