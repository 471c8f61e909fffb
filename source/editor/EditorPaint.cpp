// Painting the faceplate: texture, cheeks, frame, screws, titles, the needle meter, readouts and
// footer, all in design units scaled to where the faceplate lies in the window. What only changes with the window's size is
// rendered once per size into layers; a repaint copies them and draws the moving parts over them.
#include "Editor.h"

#include "EditorLayout.h"
#include "MeterFeed.h"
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
        using namespace EditorLayout;

        const auto paintText = [&g] (const juce::String& text, const PaintedText& where, juce::Justification justification) {
            g.setFont (faceplateFont (where.height));
            g.drawText (text, where.box, justification, true);
        };

        g.drawImageAt (texture, 0, 0);

        g.setColour (palette::cheek);
        g.fillRect (leftCheek);
        g.fillRect (rightCheek);

        g.setColour (palette::panelFrame);
        g.drawRect (frame, frameThickness);

        for (const auto& centre : screwCentres)
            drawScrew (g, centre.x, centre.y);

        g.setColour (palette::titleInk);
        paintText ("Vorn  /  TARSEL OPTO", title, juce::Justification::centredLeft);
        paintText ("OPTICAL-INSPIRED DYNAMICS     /     TESSARINE 01", subtitle, juce::Justification::centredLeft);

        drawMeterFace (g, meterArea, true);

        g.setColour (palette::captionInk);
        g.setFont (faceplateFont (meterCaption.height));
        g.drawFittedText ("PROGRAM-DEPENDENT\nOPTICAL RECOVERY", meterCaption.box, juce::Justification::centredLeft, 2);

        g.setColour (palette::footerInk);
        g.drawHorizontalLine (divider.y, divider.left, divider.right);

        paintText ("ORIGINAL Vorn DESIGN  /  v0.3 HARDWARE EDITION", footer, juce::Justification::centred);
    }
}

juce::AffineTransform Editor::designToWindow() const
{
    return EditorLayout::designToWindow (faceplateArea);
}

void Editor::renderLayers (float pixelScale)
{
    const auto toWindow = designToWindow();

    background.render (getLocalBounds().toFloat(), pixelScale, PixelLayer::windowFormat, [this, toWindow] (juce::Graphics& g) {
        // What a host's window has beyond the faceplate's proportions.
        g.fillAll (palette::surround);
        g.addTransform (toWindow);
        paintStaticFaceplate (g, faceplate);
    });

    meterGlass.render (EditorLayout::meterArea.transformedBy (toWindow), pixelScale, juce::Image::ARGB, [toWindow] (juce::Graphics& g) {
        g.addTransform (toWindow);

        // The meter sets only its font's height, so its legend takes the faceplate's typeface from
        // the font it finds: the subtitle's, the last one set before the meter in painting order.
        g.setFont (EditorLayout::faceplateFont (EditorLayout::subtitle.height));
        drawMeterGlass (g, EditorLayout::meterArea, true);
    });
}

void Editor::paint (juce::Graphics& g)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! background.isRenderedAt (pixelScale))
        renderLayers (pixelScale);

    background.drawTo (g);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (designToWindow());
        drawMeterNeedle (g, EditorLayout::meterArea, shown.needlePosition);
    }

    meterGlass.drawTo (g);

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (designToWindow());

    g.setColour (palette::captionInk);
    g.setFont (EditorLayout::faceplateFont (EditorLayout::readoutHeight));
    g.drawText (shown.inputReadout, EditorLayout::inputReadoutBox, juce::Justification::centredLeft, true);
    g.drawText (shown.outputReadout, EditorLayout::outputReadoutBox, juce::Justification::centredLeft, true);

    g.setColour (shown.overLampLit ? palette::ledOn : palette::ledOff);
    g.fillEllipse (EditorLayout::overLampArea);
}
