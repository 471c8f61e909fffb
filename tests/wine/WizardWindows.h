// The windows of an installer or uninstaller running in another process, as its user sees and
// clicks them: its wizard with the current page, and the message boxes it shows.
#pragma once

#include <hostkit/ScreenGrab.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace wizard
{
    // Button and control IDs of NSIS's wizard and of Windows' message boxes.
    inline constexpr int nextButton = 1;  // "I Agree", "Install", "Uninstall", "Close", "Finish"
    inline constexpr int cancelButton = IDCANCEL;
    inline constexpr int retryButton = IDRETRY;
    inline constexpr int yesButton = IDYES;
    inline constexpr int licenceBox = 1000;

    // The windows come and go within a second or two under Wine; the limit only ends a hung run.
    inline constexpr int windowTimeoutMs = 60 * 1000;

    /** A window's text, asked of the window itself, as for a control of another process. */
    inline juce::String textOf (HWND window)
    {
        DWORD_PTR length = 0;

        if (SendMessageTimeoutW (window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length) == 0)
            return {};

        std::vector<wchar_t> text (length + 1, 0);
        DWORD_PTR copied = 0;
        SendMessageTimeoutW (window, WM_GETTEXT, (WPARAM) text.size(), (LPARAM) text.data(), SMTO_ABORTIFHUNG, 5000, &copied);
        return juce::String (text.data());
    }

    inline std::vector<HWND> descendantsOf (HWND window)
    {
        std::vector<HWND> found;
        EnumChildWindows (
            window, [] (HWND child, LPARAM list) {
                reinterpret_cast<std::vector<HWND>*> (list)->push_back (child);
                return TRUE;
            },
            (LPARAM) &found);
        return found;
    }

    /** The visible control with an ID among a window's descendants, or null. */
    inline HWND control (HWND window, int id)
    {
        for (auto* child : descendantsOf (window))
            if (GetDlgCtrlID (child) == id && IsWindowVisible (child))
                return child;

        return nullptr;
    }

    inline juce::String classOf (HWND window)
    {
        wchar_t name[64] {};
        GetClassNameW (window, name, (int) juce::numElementsInArray (name));
        return juce::String (name);
    }

    /** The texts of a window's visible controls, one a line, but for a licence: what its user reads
        of the page.
    */
    inline juce::String textsIn (HWND window)
    {
        juce::StringArray texts;

        for (auto* child : descendantsOf (window))
            if (IsWindowVisible (child) && ! classOf (child).startsWithIgnoreCase ("RichEdit"))
                texts.add (textOf (child));

        texts.removeEmptyStrings();
        return texts.joinIntoString ("\n");
    }

    /** A click on one of a window's buttons, as its user makes it. */
    inline void click (HWND window, int id)
    {
        PostMessageW (window, WM_COMMAND, MAKEWPARAM (id, BN_CLICKED), (LPARAM) control (window, id));
    }

    /** What the screen shows of a window's inside (a display without a window manager draws no
        frame around it).
    */
    inline juce::Image photograph (HWND window)
    {
        RECT area {};
        GetClientRect (window, &area);
        POINT topLeft { 0, 0 };
        ClientToScreen (window, &topLeft);
        return hostkit::grabScreen ({ topLeft.x, topLeft.y, area.right - area.left, area.bottom - area.top });
    }

    /** A photograph kept in the test's screenshot folder; its path. */
    inline juce::String keepPhotograph (HWND window, const juce::String& name)
    {
        const auto file = juce::File (TARSEL_SCREENSHOT_DIR).getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (photograph (window), out);
        return file.getFullPathName();
    }

    /** The visible top-level windows of a process. */
    inline std::vector<HWND> windowsOf (DWORD processId)
    {
        struct Search
        {
            DWORD processId;
            std::vector<HWND> found;
        } search { processId, {} };

        EnumWindows (
            [] (HWND window, LPARAM context) {
                auto& s = *reinterpret_cast<Search*> (context);
                DWORD owner = 0;
                GetWindowThreadProcessId (window, &owner);

                if (owner == s.processId && IsWindowVisible (window))
                    s.found.push_back (window);

                return TRUE;
            },
            (LPARAM) &search);
        return search.found;
    }

    /** The first of a process's windows that satisfies a condition, once one does (checked every
        50 ms); null when none does within the time limit.
    */
    inline HWND waitForWindow (DWORD processId, const std::function<bool (HWND)>& condition)
    {
        for (const auto start = juce::Time::getMillisecondCounter(); juce::Time::getMillisecondCounter() - start < (juce::uint32) windowTimeoutMs;)
        {
            for (auto* window : windowsOf (processId))
                if (condition (window))
                    return window;

            Sleep (50);
        }

        return nullptr;
    }

    /** A message box of the process showing a button. */
    inline HWND waitForMessageBox (DWORD processId, int button)
    {
        return waitForWindow (processId, [button] (HWND window) { return control (window, button) != nullptr && control (window, nextButton) == nullptr; });
    }

    /** The process's wizard once its page shows a text. */
    inline HWND waitForPage (DWORD processId, const juce::String& text)
    {
        return waitForWindow (processId, [&text] (HWND window) { return control (window, nextButton) != nullptr && textsIn (window).contains (text); });
    }

    /** Whether the process stops showing a window within the time limit. */
    inline bool waitUntilGone (DWORD processId, HWND window)
    {
        for (const auto start = juce::Time::getMillisecondCounter(); juce::Time::getMillisecondCounter() - start < (juce::uint32) windowTimeoutMs;)
        {
            const auto shown = windowsOf (processId);

            if (std::find (shown.begin(), shown.end(), window) == shown.end())
                return true;

            Sleep (50);
        }

        return false;
    }
}
