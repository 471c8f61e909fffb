// Painting the faceplate: texture, cheeks, frame, screws, titles, the needle meter, readouts and
// footer, all in design units scaled to the window. What only changes with the window's size is
// rendered once per size into layers; a repaint copies them and draws the moving parts over them.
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

    /** Everything on the faceplate that does not move, in design units and in painting order. The
        meter comes without its needle and glass, which are drawn over it at every repaint.
    */
    void paintStaticFaceplate (juce::Graphics& g, const juce::Image& texture)
    {
        g.drawImageAt (texture, 0, 0);

        g.setColour (palette::cheek);
        g.fillRect (0, 0, 28, 480);
        g.fillRect (1072, 0, 28, 480);

        g.setColour (palette::panelFrame);
        g.drawRect (32, 10, 1036, 460, 2);

        for (const auto& [cx, cy] : { std::pair { 14.0f, 22.0f }, { 14.0f, 458.0f }, { 1086.0f, 22.0f }, { 1086.0f, 458.0f } })
            drawScrew (g, cx, cy);

        g.setColour (palette::titleInk);
        g.setFont (Faceplate::font (34.0f));
        g.drawText ("Vorn  /  TARSEL OPTO", 55, 35, 540, 48, juce::Justification::centredLeft, true);

        g.setFont (Faceplate::font (14.0f));
        g.drawText ("OPTICAL-INSPIRED DYNAMICS     /     TESSARINE 01", 57, 85, 630, 22, juce::Justification::centredLeft, true);

        drawMeterFace (g, Faceplate::meterArea, true);

        g.setColour (palette::captionInk);
        g.setFont (Faceplate::font (15.0f));
        g.drawFittedText ("PROGRAM-DEPENDENT\nOPTICAL RECOVERY", 70, 158, 290, 60, juce::Justification::centredLeft, 2);

        g.setColour (palette::footerInk);
        g.drawHorizontalLine (261, 55.0f, 1045.0f);

        g.setFont (Faceplate::font (12.0f));
        g.drawText ("ORIGINAL Vorn DESIGN  /  v0.3 HARDWARE EDITION", 55, 448, 980, 18, juce::Justification::centred, true);
    }
}

juce::AffineTransform Editor::designToWindow() const
{
    return juce::AffineTransform::scale ((float) getWidth() / (float) EditorLayout::designWidth,
                                         (float) getHeight() / (float) EditorLayout::designHeight);
}

void Editor::renderLayers (float pixelScale)
{
    const auto toWindow = designToWindow();

    background.render (getLocalBounds().toFloat(), pixelScale, PixelLayer::windowFormat, [this, toWindow] (juce::Graphics& g)
    {
        g.addTransform (toWindow);
        paintStaticFaceplate (g, faceplate);
    });

    meterGlass.render (Faceplate::meterArea.transformedBy (toWindow), pixelScale, juce::Image::ARGB, [toWindow] (juce::Graphics& g)
    {
        g.addTransform (toWindow);
        g.setFont (Faceplate::font (14.0f));   // the meter sets only the height of the faceplate's font
        drawMeterGlass (g, Faceplate::meterArea, true);
    });
}

void Editor::paint (juce::Graphics& g)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! background.isRenderedAt (pixelScale))
        renderLayers (pixelScale);

    const auto readings = Faceplate::readingsFor (displayGainReductionDb, displayInputPeak, displayOutputPeak);

    background.drawTo (g);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (designToWindow());
        drawMeterNeedle (g, Faceplate::meterArea, readings.needlePosition);
    }

    meterGlass.drawTo (g);

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (designToWindow());

    g.setColour (palette::captionInk);
    g.setFont (Faceplate::font (Faceplate::readoutHeight));
    g.drawText (readings.inputReadout, Faceplate::inputReadoutBox, juce::Justification::centredLeft, true);
    g.drawText (readings.outputReadout, Faceplate::outputReadoutBox, juce::Justification::centredLeft, true);

    g.setColour (readings.overLampLit ? palette::ledOn : palette::ledOff);
    g.fillEllipse (Faceplate::overLampArea);
}
