/*
 * Draws with the Cantabel look into images in memory and checks pixels, so no window is needed.
 * Skin images are compared with those of an external SVG renderer, buttons with the skin images
 * they are made from, and other parts with simple rules on colour and opacity. The geometry of
 * nine-patch pieces and slider tracks is checked as plain rectangles. Images start out
 * transparent, so the alpha of a pixel tells what the look drew there.
 */
#include "TestSupport.h"

#include "editor/CantabelLookAndFeel.h"
#include "editor/SkinImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using cantabel::test::MessageLoopTest;

class LookAndFeelTest : public MessageLoopTest
{
protected:
    CantabelLookAndFeel lookAndFeel;
    // Members are destroyed in reverse order, so the scope ends while the look it refers to is
    // still alive.
    DefaultLookAndFeelScope defaultLook{ lookAndFeel };
};

// getPixelAt gives the colour with premultiplication undone, so a faded pixel keeps its hue and
// only its alpha drops. Outside the image it gives transparent black.
juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

// Accepts a nearly opaque pixel whose red clearly exceeds its blue: (212, 175, 55) passes, as 212
// is over 55 + 60, while a light grey (200, 200, 200) fails. Green is not looked at, and a control
// faded to 0.45 fails on alpha alone.
bool isGold (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 150 && c.getRed() > c.getBlue() + 60;
}

// The largest difference, 0..255, between block averages of the premultiplied
// channels: anti-aliased edges average out, a wrong fill of an area does not.
int largestBlockDifference (const juce::Image& a, const juce::Image& b, int block)
{
    int largest = 0;
    // Only whole blocks are compared. With a height of 34 and blocks of 4, the last start is 28
    // and rows 32 and 33 are left out. The second image must be at least as large as the first.
    for (int by = 0; by + block <= a.getHeight(); by += block)
        for (int bx = 0; bx + block <= a.getWidth(); bx += block)
        {
            int sums[2][4] = {};
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x)
                    for (int k = 0; k < 2; ++k)
                    {
                        // getPixelARGB premultiplies the channels again, so the colour of a fully
                        // transparent pixel counts as 0 and cannot make a difference.
                        const auto p = (k == 0 ? a : b).getPixelAt (x, y).getPixelARGB();
                        sums[k][0] += p.getAlpha();
                        sums[k][1] += p.getRed();
                        sums[k][2] += p.getGreen();
                        sums[k][3] += p.getBlue();
                    }
            // The sums are subtracted before dividing: in a block of 4 x 4, sums that differ by
            // 160 give 160 / 16 = 10. Differences in opposite directions cancel out inside a
            // block.
            for (int c = 0; c < 4; ++c)
                largest = juce::jmax (largest, std::abs (sums[0][c] - sums[1][c]) / (block * block));
        }
    return largest;
}

// Calls the drawing method directly with the hover and press flags, so no mouse is needed; the
// enabled and toggle states still come from the button itself.
juce::Image drawButton (CantabelLookAndFeel& laf, juce::TextButton& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    laf.drawButtonBackground (g, button, juce::Colours::black, highlighted, down);
    return image;
}
} // namespace

// Every skin image is drawn by JUCE as a standard SVG renderer draws it, so
// what JUCE's reader leaves out (group opacity, fractional radii) cannot
// quietly change the look.
TEST_F (LookAndFeelTest, SkinImagesMatchAStandardSvgRenderer)
{
    const auto rsvg = juce::File ("/usr/bin/rsvg-convert");
    // Without the renderer there is nothing to compare with, so its absence fails the test instead
    // of skipping it.
    ASSERT_TRUE (rsvg.existsAsFile()) << "librsvg2-bin is installed by scripts/deps.sh";
    const auto folder = cantabel::test::IsolatedHome::home().getChildFile ("skin");
    folder.createDirectory();

    const auto* images = skin::allImages();
    for (int i = 0; i < skin::imageCount; ++i)
    {
        const auto& entry = images[i];
        SCOPED_TRACE (entry.name);
        // The same number picks the entry in the skin table and the value of SkinIndex, so both
        // must keep the same order. An image inserted in only one of them would be compared with
        // its neighbour.
        const auto& ours = lookAndFeel.skinImage ((CantabelLookAndFeel::SkinIndex) i);
        ASSERT_TRUE (ours.isValid());
        EXPECT_EQ (ours.getWidth(), entry.width);
        EXPECT_EQ (ours.getHeight(), entry.height);

        const auto svgFile = folder.getChildFile (juce::String (entry.name) + ".svg");
        const auto pngFile = folder.getChildFile (juce::String (entry.name) + ".png");
        ASSERT_TRUE (svgFile.replaceWithText (juce::String::fromUTF8 (entry.svg)));
        juce::ChildProcess rsvgRun;
        // Width and height are passed so that the reference has the size of the table entry,
        // whatever size the SVG itself states.
        ASSERT_TRUE (rsvgRun.start (juce::StringArray{ rsvg.getFullPathName(), "-w", juce::String (entry.width), "-h",
                                                       juce::String (entry.height), "-o", pngFile.getFullPathName(),
                                                       svgFile.getFullPathName() }));
        rsvgRun.waitForProcessToFinish (20000);
        ASSERT_EQ (rsvgRun.getExitCode(), 0u);
        // A loaded PNG may have another pixel format; converting it gives both images an alpha
        // channel.
        const auto reference = juce::ImageFileFormat::loadFrom (pngFile).convertedToFormat (juce::Image::ARGB);
        ASSERT_EQ (reference.getWidth(), entry.width);
        ASSERT_EQ (reference.getHeight(), entry.height);

        // A missing curtain fold or a circular instead of an elliptic stage
        // glow moves blocks of the background by 12 and 20.
        EXPECT_LE (largestBlockDifference (ours, reference, 4), 9);
    }
    folder.deleteRecursively();
}

TEST_F (LookAndFeelTest, BrokenSvgGivesANullImage)
{
    // The failures come in stages: no text, text that is no XML, XML cut off in the middle, and
    // complete XML whose root is not an SVG. The valid image at the end shows that the function
    // does not refuse everything.
    EXPECT_FALSE (renderSkinImage (nullptr, 10, 10).isValid());
    EXPECT_FALSE (renderSkinImage ("not an image", 10, 10).isValid());
    EXPECT_FALSE (renderSkinImage ("<svg width=\"10\" height=\"10\"><rect", 10, 10).isValid());
    EXPECT_FALSE (renderSkinImage ("<html/>", 10, 10).isValid());
    EXPECT_TRUE (renderSkinImage (skin::arrow_svg, 14, 9).isValid());

    // A null skin image draws nothing instead of failing.
    juce::Image target (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (target);
    drawNinePatch (g, juce::Image(), { 0, 0, 20, 20 }, 8);
    EXPECT_EQ (pixel (target, 10, 10).getAlpha(), 0);
}

// The pieces form a grid of up to three by three, and those without area are left out. For 158 x 8
// with inset 8, the corner height is halved to 4, the middle row has no height, and 3 x 2 = 6
// pieces remain.
TEST (NinePatch, PiecesTileTheDestinationWithShrunkCorners)
{
    struct Case
    {
        int imageW, imageH;
        juce::Rectangle<int> dest;
        int inset;
        // cornerW and cornerH are sizes in the destination, sourceCorner is the size in the image.
        // An image of 40 x 10 allows at most 5, half its height, even with inset 8, and inset 0 is
        // raised to 1. A destination 1 high gives corners of 1 / 2 = 0, so only the three pieces
        // of the middle row are left.
        int cornerW, cornerH, sourceCorner, pieceCount;
    };
    // clang-format off
    const Case cases[] = {
        // A normal button 10 high, 8 after its 1-pixel reduction: corner rows 4.
        { 160, 34, { 1, 1, 158, 8 },   8, 8, 4, 8, 6 },
        { 160, 34, { 0, 0, 300, 60 },  8, 8, 8, 8, 9 },
        { 160, 34, { 0, 0, 10, 40 },   8, 5, 8, 8, 6 },
        { 40, 10,  { 0, 0, 200, 10 },  8, 5, 5, 5, 6 },
        { 20, 20,  { 3, 4, 50, 50 },   0, 1, 1, 1, 9 },
        { 160, 34, { 0, 0, 100, 1 },   8, 8, 0, 8, 3 },
        // A track image in a vertical track: its middle line fills the length.
        { 40, 10,  { 10, 0, 10, 200 }, 5, 5, 5, 5, 6 },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dest.toString() + " inset " + juce::String (c.inset));
        const auto pieces = ninePatchPieces (c.imageW, c.imageH, c.dest, c.inset);
        ASSERT_EQ ((int) pieces.size(), c.pieceCount);

        juce::RectangleList<int> covered;
        // Overlapping pieces make this sum larger than the destination and gaps make it smaller;
        // the bounds of the covered region then show that no piece sticks out.
        int area = 0;
        for (const auto& p : pieces)
        {
            EXPECT_TRUE (juce::Rectangle<int> (c.imageW, c.imageH).contains (p.source));
            area += p.destination.getWidth() * p.destination.getHeight();
            covered.add (p.destination);
        }
        EXPECT_EQ (area, c.dest.getWidth() * c.dest.getHeight()) << "pieces overlap or leave gaps";
        EXPECT_EQ (covered.getBounds(), c.dest);

        const auto& first = pieces.front();
        // The first piece is the top left corner only if the corner row has a height; otherwise it
        // belongs to the middle row and these sizes do not apply.
        if (c.cornerH > 0)
        {
            EXPECT_EQ (first.destination.getTopLeft(), c.dest.getTopLeft());
            EXPECT_EQ (first.destination.getWidth(), c.cornerW);
            EXPECT_EQ (first.destination.getHeight(), c.cornerH);
            EXPECT_EQ (first.source.getHeight(), c.sourceCorner);
        }
    }
    // An empty destination or an empty image gives no pieces, so a caller looping over them draws
    // nothing.
    EXPECT_TRUE (ninePatchPieces (160, 34, {}, 8).empty());
    EXPECT_TRUE (ninePatchPieces (0, 0, { 0, 0, 10, 10 }, 8).empty());
}

TEST_F (LookAndFeelTest, ButtonsFollowTheirStateAndMarking)
{
    // 162 x 36 reduced by 1 is exactly the skin images' size: no stretching.
    juce::TextButton button ("x");
    button.setSize (162, 36);
    const auto& on = lookAndFeel.skinImage (CantabelLookAndFeel::buttonOn);
    const auto& normal = lookAndFeel.skinImage (CantabelLookAndFeel::buttonNormal);

    auto plain = drawButton (lookAndFeel, button, false, false);
    // The reduction by 1 shifts the image, so button pixel (81, 18) shows image pixel (80, 17).
    EXPECT_EQ (pixel (plain, 81, 18), normal.getPixelAt (80, 17));
    EXPECT_EQ (pixel (plain, 81, 18).getAlpha(), 255);

    button.setEnabled (false);
    const auto disabled = drawButton (lookAndFeel, button, false, false);
    // A disabled button is drawn at 0.45 of its opacity, 114.75 of 255; the tolerance of 2 covers
    // rounding.
    EXPECT_NEAR (pixel (disabled, 81, 18).getAlpha(), 0.45 * 255, 2.0);
    button.setEnabled (true);

    // Toggled on wins over hover and press.
    button.setToggleState (true, juce::dontSendNotification);
    for (const bool highlighted : { false, true })
        for (const bool down : { false, true })
        {
            // All four combinations of hover and press must give the same three pixels as the "on"
            // image.
            const auto drawn = drawButton (lookAndFeel, button, highlighted, down);
            for (const auto& p : { juce::Point<int> (81, 18), juce::Point<int> (10, 8), juce::Point<int> (150, 30) })
                EXPECT_EQ (pixel (drawn, p.x, p.y), on.getPixelAt (p.x - 1, p.y - 1));
        }
    button.setToggleState (false, juce::dontSendNotification);

    // The unmarked state is checked first because the mark stays on the button for the rest of the
    // test.
    EXPECT_FALSE (CantabelLookAndFeel::isPrincipal (button));
    EXPECT_FALSE (lookAndFeel.getTextButtonFont (button, 30).isBold());
    CantabelLookAndFeel::markPrincipal (button);
    EXPECT_TRUE (CantabelLookAndFeel::isPrincipal (button));
    EXPECT_TRUE (lookAndFeel.getTextButtonFont (button, 30).isBold());
    // Marking also sets the text colour, and sets it for both toggle states, so the text stays
    // dark on the gold whether the button is on or off.
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colour (0xFF1B1608));
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), juce::Colour (0xFF1B1608));

    const auto gold = drawButton (lookAndFeel, button, false, false);
    EXPECT_TRUE (isGold (pixel (gold, 81, 18)));
    const auto pressed = drawButton (lookAndFeel, button, false, true);
    EXPECT_LT (pixel (pressed, 81, 18).getBrightness(), pixel (gold, 81, 18).getBrightness());

    // A disabled principal button keeps full opacity but fades its gradient.
    button.setEnabled (false);
    const auto faded = drawButton (lookAndFeel, button, false, false);
    // Alpha falls to about 115 here, too low for isGold, so the hue is checked separately: red
    // still exceeds blue by more than 40.
    EXPECT_NEAR (pixel (faded, 81, 18).getAlpha(), 0.45 * 255, 2.0);
    EXPECT_GT (pixel (faded, 81, 18).getRed(), pixel (faded, 81, 18).getBlue() + 40);
}

TEST_F (LookAndFeelTest, VerticalSliderFillsFromThePositionDown)
{
    // The track is 10 thick and centred across the slider: (30 - 10) / 2 = 10 from the left. In
    // the horizontal case below, a height of 21 at y 6 puts it at 6 + 11 / 2 = 11 in whole
    // numbers.
    const auto track = CantabelLookAndFeel::sliderTrack (0, 0, 30, 200, true);
    EXPECT_EQ (track, juce::Rectangle<int> (10, 0, 10, 200));
    EXPECT_EQ (CantabelLookAndFeel::sliderFill (track, 0.0f, true), track);
    EXPECT_TRUE (CantabelLookAndFeel::sliderFill (track, 200.0f, true).isEmpty());
    // Positions beyond the track are limited to its ends, so -40 fills all of it. In between, the
    // vertical fill reaches from the position to the bottom: at 150 of 200 it is 50 high.
    EXPECT_EQ (CantabelLookAndFeel::sliderFill (track, -40.0f, true), track);
    EXPECT_EQ (CantabelLookAndFeel::sliderFill (track, 150.0f, true), juce::Rectangle<int> (10, 150, 10, 50));
    const auto across = CantabelLookAndFeel::sliderTrack (4, 6, 200, 21, false);
    EXPECT_EQ (across, juce::Rectangle<int> (4, 11, 200, 10));
    // A horizontal fill starts at the left edge instead: from x 4 to position 54 it is 50 wide.
    EXPECT_EQ (CantabelLookAndFeel::sliderFill (across, 54.0f, false), juce::Rectangle<int> (4, 11, 50, 10));
    EXPECT_EQ (CantabelLookAndFeel::sliderFill (across, 900.0f, false), across);

    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setSize (30, 200);
    const auto draw = [&] (float pos)
    {
        juce::Image image (juce::Image::ARGB, 30, 200, true);
        juce::Graphics g (image);
        // The minimum lies at 200 and the maximum at 0, since y grows downwards while the value of
        // a vertical slider grows upwards.
        lookAndFeel.drawLinearSlider (g, 0, 0, 30, 200, pos, 200.0f, 0.0f, juce::Slider::LinearVertical, slider);
        return image;
    };
    const auto atMax = draw (0.0f);
    const auto atMin = draw (200.0f);
    // Sampled far from the thumb at the top, so the gold can only be the fill.
    EXPECT_TRUE (isGold (pixel (atMax, 15, 170)));
    EXPECT_FALSE (isGold (pixel (atMin, 15, 30)));
    EXPECT_FALSE (isGold (pixel (atMin, 15, 170)));
    // The thumb sits on the position.
    EXPECT_GT (pixel (atMin, 15, 195).getAlpha(), 200);
}

TEST_F (LookAndFeelTest, GroupsDrawAsPanelsOrHeadings)
{
    juce::GroupComponent group;
    group.setSize (200, 60);
    const auto draw = [&] (const juce::String& title)
    {
        juce::Image image (juce::Image::ARGB, 200, 60, true);
        juce::Graphics g (image);
        lookAndFeel.drawGroupComponentOutline (g, 200, 60, title, juce::Justification::left, group);
        return image;
    };

    const auto panel = draw ("Panel");
    EXPECT_GT (pixel (panel, 100, 40).getAlpha(), 230);

    // The mark stays on the group, so the panel had to be drawn before it.
    CantabelLookAndFeel::markSubgroup (group);
    // Without a title only the rule remains, which lets every pixel be checked.
    const auto line = draw ({});
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto p = line.getPixelAt (x, y).getPixelARGB();
            // The rule is a single row across the whole width at a quarter of full opacity.
            // Elsewhere the check stops at the first wrong pixel; otherwise a filled panel would
            // report up to 200 x 59 = 11800 failures.
            if (y == 19)
                EXPECT_EQ (p.getAlpha(), 0x40) << x;
            else
                ASSERT_EQ (p.getAlpha(), 0) << x << "," << y;
        }

    const auto heading = draw ("Cuerdas");
    // Counts only the rows above 16, so the rule in row 19 cannot pass for text.
    int inked = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 200; ++x)
            inked += heading.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (inked, 40);
}

TEST_F (LookAndFeelTest, TickBoxesShowTheTickOnlyWhenTicked)
{
    juce::ToggleButton toggle;
    const auto draw = [&] (bool ticked, bool enabled)
    {
        juce::Image image (juce::Image::ARGB, 16, 16, true);
        juce::Graphics g (image);
        lookAndFeel.drawTickBox (g, toggle, 0, 0, 16, 16, ticked, enabled, false, false);
        return image;
    };
    // Counts bright pixels as belonging to the tick. This works only while the box itself stays
    // darker, which the count of 0 for an unticked box confirms.
    const auto count = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                n += image.getPixelAt (x, y).getRed() > 180 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (count (draw (false, true)), 0);
    EXPECT_GT (count (draw (true, true)), 10);
    EXPECT_NEAR (draw (false, false).getPixelAt (8, 8).getAlpha(), 0.45 * 255, 2.0);
}

// The texts use arrows, dingbat crosses, ⧉ and the true minus: each is drawn
// from a face that has it, since JUCE does not fall back per glyph here, and
// the rest comes from the main face.
TEST_F (LookAndFeelTest, EveryCharacterTheTextsUseIsDrawn)
{
    // The font names no typeface, so it gets the one supplied by the default look that the fixture
    // installed.
    const juce::Font font (14.0f);
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    EXPECT_EQ (font.getTypefacePtr()->getName(), cantabelTypefaceName);
    const auto special = juce::String::fromUTF8 ("✖✕⧉↑↓−ª·…«»×–±¿ñÑáéíóúÉÍÓÚ“”•");
    for (const auto& f : { font, font.boldened() })
        for (auto c : special)
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (f, juce::String::charToString (c), 0.0f, 0.0f);
            juce::Path outline;
            glyphs.createPath (outline);
            EXPECT_FALSE (outline.isEmpty()) << juce::String::charToString (c).toStdString();
            // Not the main face's box for a missing character.
            juce::GlyphArrangement missing;
            // U+10FFFD is a private-use character that an ordinary typeface does not contain, so
            // this gives the face's own shape for a missing one. Style, size and position match
            // the glyph above; otherwise the two outlines would differ even for the same box.
            missing.addLineOfText (juce::Font (cantabelTypefaceName, f.getTypefaceStyle(), 14.0f),
                                   juce::String::charToString ((juce::juce_wchar) 0x10FFFD), 0.0f, 0.0f);
            juce::Path box;
            missing.createPath (box);
            EXPECT_NE (outline, box) << juce::String::charToString (c).toStdString();
            EXPECT_GT (glyphs.getBoundingBox (0, -1, true).getWidth(), 0.0f);
        }

    // A symbol stands on the line of the text around it, as tall as a capital.
    juce::GlyphArrangement line;
    line.addLineOfText (font, juce::String::fromUTF8 ("H✕H"), 0.0f, 0.0f);
    // One glyph per character is needed for the indices below: 0 is the first H and 1 the cross.
    ASSERT_EQ (line.getNumGlyphs(), 3);
    const auto h = line.getBoundingBox (0, 1, true), cross = line.getBoundingBox (1, 1, true);
    // The limits scale with the letter. For an H box 10 high, the bottom of the cross may be less
    // than 2.5 off and its height must stay under 13. It may reach at most 0.5 into the H before
    // it.
    EXPECT_LT (std::abs (cross.getBottom() - h.getBottom()), 0.25f * h.getHeight());
    EXPECT_LT (cross.getHeight(), 1.3f * h.getHeight());
    EXPECT_LE (h.getRight(), cross.getX() + 0.5f);
}
