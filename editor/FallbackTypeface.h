#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

// One typeface made of several faces: each character comes from the first
// face that holds it. JUCE's FreeType faces give a missing character their
// own blank or boxed glyph instead of looking further, so the faces that
// hold arrows, crosses and ⧉ are asked here. A later face's glyphs are
// scaled so that its capitals stand as tall as the first face's.
class FallbackTypeface : public juce::Typeface
{
public:
    explicit FallbackTypeface (std::vector<juce::Typeface::Ptr> faces);

    // Which face draws the character: 0 the first, -1 none.
    int faceFor (juce::juce_wchar character);
    // Whether the face has a glyph of its own for the character.
    static bool holds (juce::Typeface& face, juce::juce_wchar character);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;

private:
    // Glyph numbers of face k are offset by k times this, above every code point.
    static constexpr int faceStride = 0x200000;

    std::vector<juce::Typeface::Ptr> faces;
    std::vector<float> scales;
    std::map<juce::juce_wchar, int> chosen;
    juce::SpinLock chosenLock;
};
