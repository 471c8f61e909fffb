// The strict host's window on Windows: a plain Win32 window of a per-monitor DPI-aware process, as
// Steinberg's editor host makes, sized by its client area in physical pixels, with the mouse
// driven through the system's input and the screen read back through GDI.
#include "StrictHost.h"

#include <hostkit/ScreenGrab.h>

#include <pluginterfaces/gui/iplugview.h>

#include <windows.h>

namespace stricthost
{
    namespace
    {
        constexpr const wchar_t* className = L"TarselStrictHostWindow";

        /** As DAWs and validators are; the framework's own choice comes too late for this window. */
        void becomePerMonitorDpiAware()
        {
            using SetContext = BOOL (WINAPI*) (HANDLE);

            // SetProcessDpiAwarenessContext is looked up at run time because older Windows
            // versions don't export it, and a direct import would keep the program from starting
            // there. A missing function and a refused call both fall through to the older,
            // system-wide setting below.
            if (auto* user32 = GetModuleHandleW (L"user32.dll"))
                if (auto* set = reinterpret_cast<SetContext> (reinterpret_cast<void*> (GetProcAddress (user32, "SetProcessDpiAwarenessContext"))))
                    if (set (reinterpret_cast<HANDLE> (-4)))  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
                        return;

            SetProcessDPIAware();
        }

        // Owns one top-level window. The window keeps a raw pointer back to this object for its
        // messages, so the object has to stay at one address for the window's whole life.
        class Win32Window final : public PlatformWindow
        {
        public:
            Win32Window (int width, int height, bool resizable)
            {
                WNDCLASSEXW windowClass {};
                windowClass.cbSize = sizeof (windowClass);
                windowClass.lpfnWndProc = procedure;
                windowClass.hInstance = GetModuleHandleW (nullptr);
                windowClass.hCursor = LoadCursor (nullptr, IDC_ARROW);
                windowClass.hbrBackground = static_cast<HBRUSH> (GetStockObject (WHITE_BRUSH));  // the host's own colour
                windowClass.lpszClassName = className;
                RegisterClassExW (&windowClass);

                // Clipping the children keeps the white background from being painted over the
                // plug-in's view.
                DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

                if (resizable)
                    style |= WS_SIZEBOX | WS_MAXIMIZEBOX;

                // Here width and height are the outer size, frame included, so the client area
                // starts out too small until resizeClient corrects it at the end of the
                // constructor.
                window = CreateWindowExW (WS_EX_APPWINDOW, className, L"Vorn Tarsel Opto", style, 40, 40, width, height,
                                          nullptr, nullptr, windowClass.hInstance, nullptr);
                // Messages sent during CreateWindowExW arrive before this pointer is set;
                // procedure then reads null and leaves them to the default handling.
                SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
                resizeClient (width, height);
            }

            ~Win32Window() override
            {
                // Cleared first, because DestroyWindow sends further messages and procedure must
                // no longer reach an object that is being destroyed.
                SetWindowLongPtrW (window, GWLP_USERDATA, 0);
                DestroyWindow (window);
            }

            void* nativeHandle() const override { return window; }
            const char* platformType() const override { return Steinberg::kPlatformTypeHWND; }
            // IRunLoop is a Linux interface; here the thread's message queue does that work.
            void* runLoop() override { return nullptr; }

            float displayScale() const override
            {
                auto* dc = GetDC (window);
                const auto dpi = GetDeviceCaps (dc, LOGPIXELSX);
                ReleaseDC (window, dc);
                // 96 dpi is a scale of 1, so 144 dpi gives 1.5.
                return (float) dpi / 96.0f;
            }

            void show() override { SetWindowPos (window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW); }

            /** The window's frame is whatever the system draws: the client area gets the size. */
            void resizeClient (int width, int height) override
            {
                RECT outer {}, client {};
                GetWindowRect (window, &outer);
                GetClientRect (window, &client);
                // A client rectangle starts at 0, 0, so its right and bottom are its size. With an
                // outer size of 816 x 639 and a client area of 800 x 600 the frame takes 16 x 39,
                // and a request for 1000 x 700 sets an outer size of 1016 x 739.
                const auto frameWidth = (outer.right - outer.left) - client.right;
                const auto frameHeight = (outer.bottom - outer.top) - client.bottom;
                SetWindowPos (window, HWND_TOP, 0, 0, width + frameWidth, height + frameHeight, SWP_NOMOVE | SWP_NOACTIVATE);
            }

            juce::Rectangle<int> clientArea() const override
            {
                RECT client {};
                GetClientRect (window, &client);
                // The client's own 0, 0 turned into screen coordinates, which both grabClientArea
                // and drag build on.
                POINT origin {};
                ClientToScreen (window, &origin);
                return { origin.x, origin.y, client.right, client.bottom };
            }

            juce::Rectangle<int> pluginWindowArea() const override
            {
                // Only the child's size is measured; the position is given as 0, 0. Without a
                // child the area is empty.
                if (auto* child = GetWindow (window, GW_CHILD))
                {
                    RECT area {};
                    GetWindowRect (child, &area);
                    return { 0, 0, area.right - area.left, area.bottom - area.top };
                }

                return {};
            }

            juce::Rectangle<int> workArea() const override
            {
                MONITORINFO info {};
                info.cbSize = sizeof (info);

                // The work area leaves out the taskbar and may start away from 0, 0. If the
                // monitor can't be queried, the whole primary screen stands in.
                if (GetMonitorInfoW (MonitorFromWindow (window, MONITOR_DEFAULTTONEAREST), &info) == 0)
                    return { GetSystemMetrics (SM_CXSCREEN), GetSystemMetrics (SM_CYSCREEN) };

                const auto& work = info.rcWork;
                return { work.left, work.top, work.right - work.left, work.bottom - work.top };
            }

            juce::Image grabClientArea() const override { return hostkit::grabScreen (clientArea()); }

            void drag (juce::Point<int> from, juce::Point<int> to) override
            {
                const auto origin = clientArea().getPosition();
                const auto screenWidth = GetSystemMetrics (SM_CXSCREEN), screenHeight = GetSystemMetrics (SM_CYSCREEN);
                constexpr int moves = 12;

                const auto send = [&] (juce::Point<int> at, DWORD flags) {
                    INPUT input {};
                    input.type = INPUT_MOUSE;
                    // Absolute input runs from 0 to 65535 across the primary screen, so the last
                    // pixel must map to 65535: at 1920 wide, x = 1919 gives 65535 and x = 960
                    // gives 32785.
                    input.mi.dx = MulDiv (origin.x + at.x, 65535, screenWidth - 1);
                    input.mi.dy = MulDiv (origin.y + at.y, 65535, screenHeight - 1);
                    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
                    SendInput (1, &input, sizeof (input));

                    // Each event handled before the next, as a hand's come: the system merges
                    // moves still waiting, and a press must find the pointer over the handle.
                    MSG message;
                    // A null window takes the messages of all this thread's windows, so their
                    // handlers run inside drag, before the next input is sent.
                    while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
                    {
                        TranslateMessage (&message);
                        DispatchMessageW (&message);
                    }
                };

                send (from, 0);
                send (from, MOUSEEVENTF_LEFTDOWN);

                // Multiplying before dividing keeps short drags exact: over 5 pixels, step 6 is at
                // 5 * 6 / 12 = 2 and step 12 at 5, so the last move lands on the target before the
                // button is released.
                for (int i = 1; i <= moves; ++i)
                    send (from + (to - from) * i / moves, 0);

                send (to, MOUSEEVENTF_LEFTUP);
            }

        private:
            static LRESULT CALLBACK procedure (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
            {
                auto* self = reinterpret_cast<Win32Window*> (GetWindowLongPtrW (hwnd, GWLP_USERDATA));

                // WM_SIZE carries the new client size, width in the low word and height in the
                // high one. Sizes set through resizeClient are reported here too, not just those
                // the user drags.
                if (self != nullptr && message == WM_SIZE && self->onResized != nullptr)
                    self->onResized (LOWORD (lParam), HIWORD (lParam));

                // The default handling would destroy the window while this object still holds its
                // handle.
                if (message == WM_CLOSE)
                    return 0;  // the session ends the run

                return DefWindowProcW (hwnd, message, wParam, lParam);
            }

            HWND window = nullptr;
        };
    }

    void PlatformWindow::prepare()
    {
        // Must run before the process makes its first window, since the awareness can't be relied
        // on to change after that.
        becomePerMonitorDpiAware();
    }

    std::unique_ptr<PlatformWindow> PlatformWindow::create (int width, int height, bool resizable)
    {
        return std::make_unique<Win32Window> (width, height, resizable);
    }
}
