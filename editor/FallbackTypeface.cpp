/*
 * Joins several faces into one typeface by giving a glyph the number its own face uses plus that
 * face's index times faceStride. The constructor fills faces and scales side by side, so one index
 * serves both. Laying out text asks faceFor which face draws a character, and the outline and edge
 * table methods split the number again to reach the face and its scale. Choices are remembered in
 * chosen, which chosenLock guards.
 */
#include "editor/FallbackTypeface.h"

namespace
{
// A private-use code point of the last plane: no face draws it, so its glyph
// is the face's own stand-in for a missing character.
constexpr juce::juce_wchar missingCharacter = 0x10FFFD;

// Gives an empty path when the face returns no glyph for the character.
juce::Path outlineOf (juce::Typeface& face, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    juce::Path path;
    if (!glyphs.isEmpty())
        face.getOutlineForGlyph (glyphs.getFirst(), path);
    return path;
}

float capitalHeight (juce::Typeface& face)
{
    return outlineOf (face, 'H').getBounds().getHeight();
}
} // namespace

// Name and style come from the first entry as given, while null entries are dropped from faces, so
// indexes count the remaining faces.
FallbackTypeface::FallbackTypeface (std::vector<juce::Typeface::Ptr> allFaces) :
    juce::Typeface (allFaces.empty() || allFaces.front() == nullptr ? juce::String() : allFaces.front()->getName(),
                    allFaces.empty() || allFaces.front() == nullptr ? juce::String() : allFaces.front()->getStyle())
{
    for (auto& face : allFaces)
        if (face != nullptr)
            faces.push_back (face);
    const float first = faces.empty() ? 0.0f : capitalHeight (*faces.front());
    for (auto& face : faces)
    {
        const float own = capitalHeight (*face);
        // With capitals 0.7 high in the first face and 0.5 here, the scale is 1.4. A height of
        // zero leaves the face unscaled and avoids dividing by zero.
        scales.push_back (first > 0.0f && own > 0.0f ? first / own : 1.0f);
    }
}

bool FallbackTypeface::holds (juce::Typeface& face, juce::juce_wchar character)
{
    // Whitespace has no outline, so the test below would report it as missing.
    if (character < 0x250 || juce::CharacterFunctions::isWhitespace (character))
        return true;
    const auto outline = outlineOf (face, character);
    return !outline.isEmpty() && outline != outlineOf (face, missingCharacter);
}

int FallbackTypeface::faceFor (juce::juce_wchar character)
{
    if (faces.empty())
        return -1;
    if (character < 0x250)
        return 0;
    {
        // The lock is released before outlines are compared. Two threads may then work out the
        // same character, but both store the same answer.
        const juce::SpinLock::ScopedLockType lock (chosenLock);
        if (const auto found = chosen.find (character); found != chosen.end())
            return found->second;
    }
    int face = 0;
    for (int k = 0; k < (int) faces.size(); ++k)
        if (holds (*faces[(size_t) k], character))
        {
            face = k;
            break;
        }
    const juce::SpinLock::ScopedLockType lock (chosenLock);
    chosen[character] = face;
    return face;
}

float FallbackTypeface::getAscent() const
{
    return faces.empty() ? 0.8f : faces.front()->getAscent();
}

float FallbackTypeface::getDescent() const
{
    return faces.empty() ? 0.2f : faces.front()->getDescent();
}

float FallbackTypeface::getHeightToPointsFactor() const
{
    return faces.empty() ? 1.0f : faces.front()->getHeightToPointsFactor();
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                          juce::Array<float>& xOffsets)
{
    // The leading zero keeps one more offset than glyphs, so the last offset is the width that
    // getStringWidth returns.
    xOffsets.add (0.0f);
    if (faces.empty())
        return;
    float x = 0.0f;
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        // A run of characters from one face keeps that face's kerning.
        const int face = faceFor (*p);
        juce::String run;
        while (!p.isEmpty() && faceFor (*p) == face)
            run += p.getAndAdvance();

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        faces[(size_t) face]->getGlyphPositions (run, runGlyphs, runOffsets);
        const float scale = scales[(size_t) face];
        // Offset i + 1 is the right edge of glyph i. With x at 10, scale 1.5 and run offsets 0, 4,
        // 9, this adds 16 and 23.5, and the next run starts at 23.5.
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs[i] + face * faceStride);
            xOffsets.add (x + scale * runOffsets[i + 1]);
        }
        x += scale * (runOffsets.isEmpty() ? 0.0f : runOffsets.getLast());
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    const int face = glyphNumber / faceStride;
    // Division rounds towards zero, so a small negative number would pass as face 0 without its
    // own test.
    if (glyphNumber < 0 || face >= (int) faces.size())
        return false;
    if (!faces[(size_t) face]->getOutlineForGlyph (glyphNumber % faceStride, path))
        return false;
    if (scales[(size_t) face] != 1.0f)
        path.applyTransform (juce::AffineTransform::scale (scales[(size_t) face]));
    return true;
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                         float fontHeight)
{
    const int face = glyphNumber / faceStride;
    if (glyphNumber < 0 || face >= (int) faces.size())
        return nullptr;
    // Scaling comes first so that it acts about the glyph's origin; after transform it would also
    // scale the glyph's position.
    const auto placed = juce::AffineTransform::scale (scales[(size_t) face]).followedBy (transform);
    return faces[(size_t) face]->getEdgeTableForGlyph (glyphNumber % faceStride, placed, fontHeight);
}
