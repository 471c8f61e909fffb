// The faceplate's brushed texture, rendered once per editor.
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The 1100 x 480 brushed panel, the same on every run: every random number comes from one seeded
    generator in a fixed order.
*/
juce::Image buildFaceplateTexture();
