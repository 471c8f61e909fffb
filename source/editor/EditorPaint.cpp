// Painting the faceplate: texture, cheeks, frame, screws, titles, the needle meter, readouts and
// footer, all in design units scaled to the window.
#include "Editor.h"

#include "EditorLayout.h"
#include "Faceplate.h"
#include "../look/Meter.h"
#include "../look/Palette.h"

namespace
{
    using namespace vornhardware;

    void drawScrew (juce::Graphics& g, float cx, float cy)
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillEllipse (cx - 8.0f, cy - 7.0f, 16.0f, 16.0f);

        g.setGradientFill (palette::screwHead ({ cx - 5.0f, cy - 6.0f }, { cx + 5.0f, cy + 6.0f }));
        g.fillEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f);

        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.drawEllipse (cx - 5.5f, cy - 5.5f, 11.0f, 11.0f, 0.6f);

        // Every slot rises to the right at the same angle.
        g.setColour (palette::screwSlot);
        g.drawLine (cx - 3.0f, cy + 2.0f, cx + 3.0f, cy - 2.0f, 2.0f);

        g.setColour (palette::screwGlint);
        g.drawLine (cx - 2.5f, cy + 3.0f, cx + 3.5f, cy - 1.0f, 0.6f);
    }
}

void Editor::paint (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) EditorLayout::designWidth,
                                                  (float) getHeight() / (float) EditorLayout::designHeight));

    g.drawImageAt (faceplate, 0, 0);

    g.setColour (palette::cheek);
    g.fillRect (0, 0, 28, 480);
    g.fillRect (1072, 0, 28, 480);

    g.setColour (palette::panelFrame);
    g.drawRect (32, 10, 1036, 460, 2);

    for (const auto& [cx, cy] : { std::pair { 14.0f, 22.0f }, { 14.0f, 458.0f }, { 1086.0f, 22.0f }, { 1086.0f, 458.0f } })
        drawScrew (g, cx, cy);

    // Only the title sets a whole font; later texts change the height and stay bold.
    g.setColour (palette::titleInk);
    g.setFont (juce::Font (34.0f, juce::Font::bold));
    g.drawText ("Vorn  /  TARSEL OPTO", 55, 35, 540, 48, juce::Justification::centredLeft, true);

    g.setFont (14.0f);
    g.drawText ("OPTICAL-INSPIRED DYNAMICS     /     TESSARINE 01", 57, 85, 630, 22, juce::Justification::centredLeft, true);

    drawMeter (g, Faceplate::meterArea, Faceplate::meterPosition (displayGainReductionDb), true);

    g.setColour (palette::captionInk);
    g.setFont (15.0f);
    g.drawFittedText ("PROGRAM-DEPENDENT\nOPTICAL RECOVERY", 70, 158, 290, 60, juce::Justification::centredLeft, 2);

    g.setFont (13.0f);
    g.drawText (Faceplate::levelReadout ("IN  ", displayInputPeak), 738, 136, 275, 23, juce::Justification::centredLeft, true);
    g.drawText (Faceplate::levelReadout ("OUT  ", displayOutputPeak), 738, 159, 275, 23, juce::Justification::centredLeft, true);

    g.setColour (Faceplate::overLampLit (displayOutputPeak) ? palette::ledOn : palette::ledOff);
    g.fillEllipse (1005.0f, 165.0f, 10.0f, 10.0f);

    g.setColour (palette::footerInk);
    g.drawHorizontalLine (261, 55.0f, 1045.0f);

    g.setFont (12.0f);
    g.drawText ("ORIGINAL Vorn DESIGN  /  v0.3 HARDWARE EDITION", 55, 448, 980, 18, juce::Justification::centred, true);
}
