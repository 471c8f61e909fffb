// What the screen shows in an area, read back from the display.
#include "ScreenGrab.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

#include <vector>

namespace hostkit
{
    // Copies a rectangle of the desktop into a memory bitmap with GDI, reads that back as 32-bit
    // pixels and moves them one by one into a JUCE image. Elsewhere than on Windows it returns a
    // null image, which callers can tell by isValid.
    juce::Image grabScreen ([[maybe_unused]] juce::Rectangle<int> area)
    {
#if JUCE_WINDOWS
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        auto* screen = GetDC (nullptr);
        auto* memory = CreateCompatibleDC (screen);
        auto* bitmap = CreateCompatibleBitmap (screen, area.getWidth(), area.getHeight());
        auto* previous = SelectObject (memory, bitmap);
        BitBlt (memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(), SRCCOPY);

        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (info.bmiHeader);
        info.bmiHeader.biWidth = area.getWidth();
        info.bmiHeader.biHeight = -area.getHeight();  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        std::vector<juce::uint32> pixels ((size_t) (area.getWidth() * area.getHeight()));
        GetDIBits (memory, bitmap, 0, (UINT) area.getHeight(), pixels.data(), &info, DIB_RGB_COLORS);

        // The rows are packed without padding, since 32-bit pixels always fill whole words. GDI
        // doesn't maintain the fourth byte as alpha, so each pixel is made opaque explicitly.
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]).withAlpha (1.0f));

        // A bitmap can't be deleted while it is selected into a device context, so the earlier one
        // is put back first.
        SelectObject (memory, previous);
        DeleteObject (bitmap);
        DeleteDC (memory);
        ReleaseDC (nullptr, screen);
        return image;
#else
        return {};
#endif
    }
}
