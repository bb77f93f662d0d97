/*
 * Paints buttons, boxes, sliders, tabs and groups from small images that the constructor renders
 * once from SVG text and keeps for its lifetime. Most draw methods pick an image by the widget's
 * state, set the opacity with beginSkinDrawing, stretch the image as a nine-patch or fit it whole,
 * and put the opacity back before any text is drawn. Text that is too wide for its room goes
 * through settleText, which the button, toggle and box methods share so that measuring and drawing
 * agree. Fonts with the default sans-serif name are answered with a chain of faces, cached per
 * style. DefaultLookAndFeelScope makes a look the process-wide default, which is how that chain
 * reaches every text.
 */
#include "editor/CantabelLookAndFeel.h"

#include "editor/FallbackTypeface.h"
#include "editor/PopupAreaRepainter.h"

namespace
{
constexpr float disabledButtonOpacity = 0.45f;
constexpr float disabledSliderOpacity = 0.5f;
constexpr float disabledPanelOpacity = 0.6f;

// Medium resampling and opaque white, so images draw with their own colours.
void beginSkinDrawing (juce::Graphics& g, float opacity)
{
    // The order matters: setColour replaces the whole fill, its opacity included, so setOpacity
    // has to come after it. Images are then drawn with that opacity.
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.setColour (juce::Colours::white);
    g.setOpacity (opacity);
}

// Only the opacity is reset. The fill colour is still white afterwards, so a caller that goes on
// to draw text sets its own colour first.
void endSkinDrawing (juce::Graphics& g)
{
    g.setOpacity (1.0f);
}

// Keeps the image's proportions, unlike the nine-patch: a 20x10 image in a 20x20 area is drawn
// 20x10, five pixels down. A null image or an empty area draws nothing.
void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isValid() && !area.isEmpty())
        g.drawImage (image, area, juce::RectanglePlacement::centred);
}
} // namespace

// Each failure ends in a null image instead of an error, and the drawing helpers skip null images,
// so a bad SVG costs one picture and not the window.
juce::Image renderSkinImage (const char* svgText, int width, int height)
{
    if (svgText == nullptr || width <= 0 || height <= 0)
        return {};
    const auto xml = juce::parseXML (juce::String::fromUTF8 (svgText));
    if (xml == nullptr)
        return {};
    const auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr)
        return {};

    // Map the SVG's own view box, not the union of its shapes, onto the image,
    // so margins inside the image stay where the text puts them.
    auto source = drawable->getDrawableBounds();
    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
        source = composite->getContentArea();
    // An empty source gives no scale to map onto the target.
    if (source.isEmpty())
        return {};

    // The last argument clears the pixels to transparent, which matters wherever the shapes leave
    // the image uncovered.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> target (0.0f, 0.0f, (float) width, (float) height);
    // The two axes are scaled separately: a 100x50 view box in a 50x50 image is halved across and
    // kept as it is down. The size asked for should therefore have the view box's proportions
    // unless a distortion is wanted.
    drawable->draw (
        g, 1.0f, juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (source, target));
    return image;
}

// The source is cut at k on every side, while the destination corners may be smaller. For a 32x32
// image, an inset of 8 and a 100x24 destination, the source columns are 8, 16 and 8 wide, the
// destination columns 8, 84 and 8, and the destination rows 8, 8 and 8.
std::vector<NinePatchPiece> ninePatchPieces (int imageWidth, int imageHeight, juce::Rectangle<int> destination,
                                             int cornerInset)
{
    std::vector<NinePatchPiece> pieces;
    if (imageWidth <= 0 || imageHeight <= 0 || destination.isEmpty())
        return pieces;

    // The inset is held to half the image's shorter side so that opposite corners don't overlap:
    // an inset of 8 on a 10-high image becomes 5. An inset of zero or less becomes 1. A positive
    // inset on a one-pixel image becomes 0, which leaves only the middle piece, the whole image
    // stretched.
    const int k = cornerInset > 0 ? juce::jmin (cornerInset, juce::jmin (imageWidth, imageHeight) / 2) : 1;
    // Corners shrink to half a destination that is too small for them. With k at 8, a width of 10
    // gives two corners of 5 and no middle, and a width of 11 gives 5, 1 and 5. The source corners
    // stay k wide, so they are squeezed and not cropped.
    const int cw = juce::jmin (k, destination.getWidth() / 2);
    const int ch = juce::jmin (k, destination.getHeight() / 2);

    // An image with nothing between its corners (a 10-high track image in a
    // tall vertical track) stretches its middle line instead of leaving a gap.
    const bool flatX = imageWidth - 2 * k <= 0;
    const bool flatY = imageHeight - 2 * k <= 0;
    const int srcX[3] = { 0, flatX ? imageWidth / 2 : k, imageWidth - k };
    const int srcW[3] = { k, flatX ? 1 : imageWidth - 2 * k, k };
    // For a height of 10 and k at 5, the rows start at 0, 5 and 5 and the middle one is a single
    // line high.
    const int srcY[3] = { 0, flatY ? imageHeight / 2 : k, imageHeight - k };
    const int srcH[3] = { k, flatY ? 1 : imageHeight - 2 * k, k };
    const int dx = destination.getX(), dy = destination.getY();
    const int dw = destination.getWidth(), dh = destination.getHeight();
    // The middle takes whatever the two corners leave, so the three columns meet without a gap or
    // an overlap for odd widths too. The rows below follow the same rule.
    const int dstX[3] = { dx, dx + cw, dx + dw - cw };
    const int dstW[3] = { cw, dw - 2 * cw, cw };
    const int dstY[3] = { dy, dy + ch, dy + dh - ch };
    const int dstH[3] = { ch, dh - 2 * ch, ch };

    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            const juce::Rectangle<int> src (srcX[col], srcY[row], srcW[col], srcH[row]);
            const juce::Rectangle<int> dst (dstX[col], dstY[row], dstW[col], dstH[row]);
            // Both sides are tested, because a source piece can be empty while its destination is
            // not, and the other way round.
            if (src.getWidth() > 0 && src.getHeight() > 0 && dst.getWidth() > 0 && dst.getHeight() > 0)
                pieces.push_back ({ src, dst });
        }
    return pieces;
}

// Corners keep their size where there is room, edges stretch along one axis and the centre along
// both. The pieces take the opacity that the graphics context holds at the time.
void drawNinePatch (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> destination, int cornerInset)
{
    if (!image.isValid() || destination.isEmpty())
        return;
    for (const auto& piece : ninePatchPieces (image.getWidth(), image.getHeight(), destination, cornerInset))
        g.drawImage (image, piece.destination.getX(), piece.destination.getY(), piece.destination.getWidth(),
                     piece.destination.getHeight(), piece.source.getX(), piece.source.getY(), piece.source.getWidth(),
                     piece.source.getHeight());
}

// No face is looked up here. The chains are built when a style is first asked for, starting from
// mainTypeface, whose initial value is the same name that is registered below.
CantabelLookAndFeel::CantabelLookAndFeel()
{
    setDefaultSansSerifTypefaceName (cantabelTypefaceName);
    // Text finds its typeface through the default look-and-feel, whichever
    // one a component uses, so that one learns the name as well.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (cantabelTypefaceName);
    loadSkin();
    applyColours();
}

namespace
{
// The face of a family in the wanted style; a family that calls its plain
// style "Book" or "Normal" gives that one rather than whichever file came first.
juce::Typeface::Ptr systemFace (const juce::String& family, const juce::String& style)
{
    // A family that offers only "Book" and "Bold" answers "Regular" with "Book". If it has several
    // of the plain names, the last one in the list wins. Any other missing style is passed on
    // unchanged. The height of 10 merely completes the font, since a typeface doesn't depend on
    // size.
    const auto styles = juce::Font::findAllTypefaceStyles (family);
    juce::String chosen = style;
    if (!styles.contains (style) && style == "Regular")
        for (const auto* plain : { "Book", "Normal", "Roman" })
            if (styles.contains (plain))
                chosen = plain;
    return juce::Typeface::createSystemTypefaceFor (juce::Font (family, chosen, 10.0f));
}
} // namespace

// Requests take one of three routes: the default monospaced name gets its own face, a font that
// names a real family goes to the base class, and the default sans-serif name gets the cached
// chain.
juce::Typeface::Ptr CantabelLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (font.getTypefaceName() == juce::Font::getDefaultMonospacedFontName())
        return systemFace (cantabelMonospacedTypefaceName, font.getTypefaceStyle());
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    const auto style = font.getTypefaceStyle();
    // This is a reference to the map's own slot, created empty on the first request for a style,
    // so assigning to it below is what fills the cache.
    auto& face = typefaces[style];
    if (face == nullptr)
    {
        // The order is the order of preference, main face first. "Regular" gives three faces;
        // "Bold" gives five, the bold symbol faces coming before the plain ones.
        std::vector<juce::Typeface::Ptr> faces;
        faces.push_back (systemFace (mainTypeface, style));
        for (const auto* name : cantabelSymbolTypefaceNames)
            faces.push_back (systemFace (name, style));
        // A bold text may hold a symbol that only the plain faces draw.
        if (style != "Regular")
            for (const auto* name : cantabelSymbolTypefaceNames)
                faces.push_back (systemFace (name, "Regular"));
        face = new FallbackTypeface (std::move (faces));
    }
    return face;
}

// The cached chains begin with the old face, so they are dropped here, and JUCE's own cache goes
// last, once the new name is in place. Without both steps, texts could keep the earlier face.
// Nothing is repainted from here.
void CantabelLookAndFeel::useMainTypeface (const juce::String& name)
{
    mainTypeface = name;
    typefaces.clear();
    setDefaultSansSerifTypefaceName (name);
    juce::Typeface::clearTypefaceCache();
}

// The earlier default is read in the initialiser list, before the body replaces it. Typefaces
// already cached were found through that earlier look, hence the clearing. The look must outlive
// the scope: CantabelEditor declares its scope after lookAndFeel, so the scope is destroyed first.
DefaultLookAndFeelScope::DefaultLookAndFeelScope (juce::LookAndFeel& l) :
    look (l), before (&juce::LookAndFeel::getDefaultLookAndFeel())
{
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Typeface::clearTypefaceCache();
}

DefaultLookAndFeelScope::~DefaultLookAndFeelScope()
{
    // A default that someone else has set in the meantime is left alone. The weak reference turns
    // null if the earlier look has been deleted, and JUCE then falls back to its built-in default.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (before.get());
    juce::Typeface::clearTypefaceCache();
}

// The position in the list is the only link between an image and its SkinIndex name. The
// static_assert in the header compares the counts, not the order, so a new image has to go in at
// the same place in both.
void CantabelLookAndFeel::loadSkin()
{
    const auto* all = skin::allImages();
    for (size_t i = 0; i < images.size(); ++i)
        images[i] = renderSkinImage (all[i].svg, all[i].width, all[i].height);
}

void CantabelLookAndFeel::applyColours()
{
    // Values are alpha, red, green, blue: 0x80 in front is about half transparent, and 0x00000000
    // paints nothing. A colour set on a component itself takes precedence over this table, which
    // is what markPrincipal relies on.
    struct Entry
    {
        int id;
        juce::uint32 argb;
    };
    static const Entry entries[] = {
        { juce::Label::textColourId, 0xFFD8CFBB },
        { juce::ComboBox::backgroundColourId, 0xFF232733 },
        { juce::ComboBox::textColourId, 0xFFF5EBD7 },
        { juce::ComboBox::outlineColourId, 0xFF8A6D2B },
        { juce::ComboBox::arrowColourId, 0xFFC9A227 },
        { juce::TextButton::buttonColourId, 0xFF2A2E3A },
        { juce::TextButton::buttonOnColourId, 0xFF6B5518 },
        { juce::TextButton::textColourOffId, 0xFFF5EBD7 },
        { juce::TextButton::textColourOnId, 0xFFFFF6E0 },
        { juce::Slider::thumbColourId, 0xFFC9A227 },
        { juce::Slider::trackColourId, 0xFF3A3F52 },
        { juce::Slider::textBoxTextColourId, 0xFFF5EBD7 },
        { juce::Slider::textBoxBackgroundColourId, 0xFF232733 },
        { juce::Slider::textBoxOutlineColourId, 0xFF4A5062 },
        { juce::ToggleButton::textColourId, 0xFFD8CFBB },
        { juce::ToggleButton::tickColourId, 0xFFC9A227 },
        { juce::TabbedComponent::backgroundColourId, 0x00000000 },
        { juce::TabbedComponent::outlineColourId, 0x808A6D2B },
        { juce::TabbedButtonBar::frontTextColourId, 0xFFC9A227 },
        { juce::TextEditor::backgroundColourId, 0xFF101218 },
        { juce::TextEditor::textColourId, 0xFFD8CFBB },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0xFFC9A227 },
        { juce::GroupComponent::textColourId, 0xFFC9A227 },
        { juce::GroupComponent::outlineColourId, 0xFF5A4D24 },
        { juce::PopupMenu::backgroundColourId, 0xFF171A22 },
        { juce::PopupMenu::textColourId, 0xFFF5EBD7 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF6B5518 },
        { juce::PopupMenu::highlightedTextColourId, 0xFFFFF6E0 },
        { juce::PopupMenu::headerTextColourId, 0xFFC9A227 },
    };
    for (const auto& e : entries)
        setColour (e.id, juce::Colour (e.argb));
}

void CantabelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A principal button is painted with a gradient instead of images and leaves early, so its
    // toggle state changes nothing here.
    if (isPrincipal (button))
    {
        // The inset of 1.5 keeps the one-pixel outline, which is centred on the edge, within the
        // button: a 100x30 button is filled over 97x27.
        const auto area = button.getLocalBounds().toFloat().reduced (1.5f);
        auto top = juce::Colour (0xFFDDB640);
        auto bottom = juce::Colour (0xFFA98419);
        if (shouldDrawButtonAsDown)
        {
            top = top.darker (0.25f);
            bottom = bottom.darker (0.25f);
        }
        else if (shouldDrawButtonAsHighlighted)
        {
            top = top.brighter (0.12f);
            bottom = bottom.brighter (0.12f);
        }
        // The fade is multiplied into each colour, because setting a new fill would discard an
        // opacity set beforehand.
        const float alpha = button.isEnabled() ? 1.0f : disabledButtonOpacity;
        g.setGradientFill (juce::ColourGradient::vertical (top.withMultipliedAlpha (alpha), area.getY(),
                                                           bottom.withMultipliedAlpha (alpha), area.getBottom()));
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (juce::Colour (0xFF5C4612).withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (area, 6.0f, 1.0f);
        return;
    }

    // The first match wins, so a button that is switched on looks the same whether it is hovered,
    // pressed or neither.
    const auto& image = button.getToggleState()         ? skinImage (buttonOn)
                        : shouldDrawButtonAsDown        ? skinImage (buttonDown)
                        : shouldDrawButtonAsHighlighted ? skinImage (buttonHover)
                                                        : skinImage (buttonNormal);
    beginSkinDrawing (g, button.isEnabled() ? 1.0f : disabledButtonOpacity);
    drawNinePatch (g, image, button.getLocalBounds().reduced (1), 8);
    endSkinDrawing (g);
}

// textButtonSetting measures with this font, so the extra width of the bold text is counted when
// it decides between one line and two.
juce::Font CantabelLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    auto font = juce::LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
    return isPrincipal (button) ? font.boldened() : font;
}

CantabelLookAndFeel::TextSetting CantabelLookAndFeel::settleText (const juce::StringArray& texts,
                                                                  const juce::Font& usual, juce::Rectangle<int> area,
                                                                  juce::Rectangle<int> twoLineArea)
{
    // Below this a second line would be harder to read than a cut one.
    constexpr float smallestTwoLineHeight = 11.0f;
    // The widest text decides for the whole list, so several texts could share one size. The
    // callers here pass one text each.
    float widest = 0.0f;
    for (const auto& text : texts)
        widest = juce::jmax (widest, usual.getStringWidthFloat (text));
    // Each line gets half the height but never more than the usual size. With a 15-high font, a
    // room 26 high gives lines of 13, while one 20 high gives 10, which is under the minimum, so
    // the text stays on one line at the usual size.
    const float twoLineHeight = juce::jmin (usual.getHeight(), (float) twoLineArea.getHeight() / 2.0f);
    // The half pixel keeps a text that just fits from being split over a rounding difference.
    if (widest <= (float) area.getWidth() + 0.5f || twoLineHeight < smallestTwoLineHeight)
        return { usual, area, 1 };
    // Rounding down makes sure that both lines fit: 13.5 becomes 13, and two of them take 26 of
    // the 27 pixels.
    return { usual.withHeight (std::floor (twoLineHeight)), twoLineArea, 2 };
}

// The indents follow JUCE's own button text, with less room taken on a side that is connected to a
// neighbour. For an 80x24 button with a 15-high font, corner is 12 and fontHeight 9, so a free
// side is indented by 8 and a connected one by 5.
CantabelLookAndFeel::TextSetting CantabelLookAndFeel::textButtonSetting (juce::TextButton& button)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int corner = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int left = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int right = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const auto across = button.getLocalBounds().withTrimmedLeft (left).withTrimmedRight (right);
    // Two lines get a smaller vertical indent. A 28-high button leaves 20 pixels for one line but
    // 24 for two, so each of the two can be 12 high.
    return settleText ({ button.getButtonText() }, font, across.reduced (0, yIndent),
                       across.reduced (0, juce::jmin (2, yIndent)));
}

// The left trim clears the tick box that drawToggleButton places at x 4. At a height of 16 the
// font is 12, the box ends at about 17 and the text starts at 23.
CantabelLookAndFeel::TextSetting CantabelLookAndFeel::toggleSetting (const juce::ToggleButton& button)
{
    const juce::Font font (juce::jmin (15.0f, (float) button.getHeight() * 0.75f));
    const auto area =
        button.getLocalBounds().withTrimmedLeft (juce::roundToInt (font.getHeight() * 1.1f) + 10).withTrimmedRight (2);
    return settleText ({ button.getButtonText() }, font, area, area);
}

void CantabelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto setting = textButtonSetting (button);
    // The indents can use up a very narrow button, and then there is nothing to draw in.
    if (setting.area.getWidth() <= 0)
        return;
    g.setFont (setting.font);
    g.setColour (
        button
            .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // Text on two lines was already sized to its room, so a scale of 1 forbids squeezing it. On
    // one line, 0 lets JUCE squeeze by its default limit before it cuts the text.
    g.drawFittedText (button.getButtonText(), setting.area, juce::Justification::centred, setting.lines,
                      setting.lines > 1 ? 1.0f : 0.0f);
}

void CantabelLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto setting = toggleSetting (button);
    // The same size formula as in toggleSetting; the two must change together, or the text moves
    // onto the box or away from it.
    const float tick = juce::jmin (15.0f, (float) button.getHeight() * 0.75f) * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tick) * 0.5f, tick, tick, button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (setting.font);
    // This has to follow setColour, which would otherwise bring the full opacity back.
    if (!button.isEnabled())
        g.setOpacity (0.5f);
    g.drawFittedText (button.getButtonText(), setting.area, juce::Justification::centredLeft,
                      setting.lines > 1 ? setting.lines : 10, setting.lines > 1 ? 1.0f : 0.0f);
}

void CantabelLookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    LookAndFeel_V4::preparePopupMenuWindow (newWindow);
    repaintUnderWhenClosed (newWindow);
}

// Boxes 17 pixels high or more get the full 14; a 12-high box gets 10.2.
juce::Font CantabelLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin (14.0f, (float) box.getHeight() * 0.85f));
}

void CantabelLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The arrow is drawn from 22 px before the right edge.
    label.setBounds (1, 1, juce::jmax (0, box.getWidth() - 22), juce::jmax (0, box.getHeight() - 2));
    // Must come after setBounds, because comboTextFont measures the room inside the label's
    // current bounds.
    label.setFont (comboTextFont (box, label));
}

juce::Font CantabelLookAndFeel::comboTextFont (juce::ComboBox& box, const juce::Label& label)
{
    // Measures the text that the box really shows: its choice, else the prompt, else the notice
    // for an empty list.
    const auto shown = box.getText().isNotEmpty() ? box.getText()
                       : box.getNumItems() > 0    ? box.getTextWhenNothingSelected()
                                                  : box.getTextWhenNoChoicesAvailable();
    const auto inner = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    // Only the font is kept, and the label lays out its lines itself. In a 26-high box the label
    // is 24 high; with a border of 1 above and below, 22 remain, just enough for two lines of 11.
    // A 24-high box leaves 10 for each, so its text keeps the usual size.
    return settleText ({ shown }, getComboBoxFont (box), inner, inner).font;
}

juce::Label* CantabelLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (juce::Font (12.0f));
    // The order is top, left, bottom, right. Narrow sides leave more of a small box for the
    // digits.
    label->setBorderSize ({ 1, 2, 1, 2 });
    return label;
}

void CantabelLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                       bool ticked, bool isEnabled, bool, bool)
{
    beginSkinDrawing (g, isEnabled ? 1.0f : disabledButtonOpacity);
    drawImageFitted (g, skinImage (checkbox), { x, y, w, h });
    // The tick is laid over the box one pixel in on each side, and the clamping keeps a box under
    // two pixels from giving a negative size.
    if (ticked)
        drawImageFitted (g, skinImage (tick),
                         { x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) });
    endSkinDrawing (g);
}

void CantabelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    beginSkinDrawing (g, 1.0f);
    drawNinePatch (g, skinImage (field), { 0, 0, width, height }, 6);
    endSkinDrawing (g);
}

// The labels are looked for among the box's children. Comparing heights is enough, since
// comboTextFont changes nothing about the font but its size.
void CantabelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    // A choice since the last layout may want the other text size; the
    // label paints after the box, so it shows the new size at once.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (const auto font = comboTextFont (box, *label); font.getHeight() != label->getFont().getHeight())
                label->setFont (font);
    beginSkinDrawing (g, box.isEnabled() ? 1.0f : disabledButtonOpacity);
    drawNinePatch (g, skinImage (comboBg), { 0, 0, width, height }, 8);
    // The 22 is the same one that positionComboBoxText keeps free of text, so both have to move
    // together. In a 120x24 box the arrow covers x 98 to 112 and starts at y 7.
    drawImageFitted (g, skinImage (arrow), juce::Rectangle<int> (width - 22, (height - 9) / 2, 14, 9).toFloat());
    endSkinDrawing (g);
}

// A horizontal slider of 200x24 at the origin gives a track at y 7, 200 wide and 10 high.
juce::Rectangle<int> CantabelLookAndFeel::sliderTrack (int x, int y, int width, int height, bool vertical)
{
    return vertical ? juce::Rectangle<int> (x + width / 2 - 5, y, 10, height)
                    : juce::Rectangle<int> (x, y + height / 2 - 5, width, 10);
}

// Vertical tracks fill from the bottom up, since y grows downwards: for a track from y 10 to 110
// and a position of 80, the fill starts at 80 and is 30 high. A position outside the track is
// clamped to its ends, giving an empty or a full bar.
juce::Rectangle<int> CantabelLookAndFeel::sliderFill (juce::Rectangle<int> track, float sliderPos, bool vertical)
{
    if (vertical)
    {
        const int p = juce::jlimit (track.getY(), track.getBottom(), (int) sliderPos);
        return { track.getX(), p, track.getWidth(), track.getBottom() - p };
    }
    const int p = juce::jlimit (track.getX(), track.getRight(), (int) sliderPos);
    return { track.getX(), track.getY(), p - track.getX(), track.getHeight() };
}

void CantabelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                            juce::Slider& slider)
{
    const bool vertical = style == juce::Slider::LinearVertical;
    // Only the two plain single-thumb styles have skin images; bars and sliders with several
    // values keep the base class's drawing.
    if (!vertical && style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    beginSkinDrawing (g, slider.isEnabled() ? 1.0f : disabledSliderOpacity);
    const auto track = sliderTrack (x, y, width, height, vertical);
    drawNinePatch (g, skinImage (trackBg), track, 5);

    const auto fill = sliderFill (track, sliderPos, vertical);
    if (!fill.isEmpty())
    {
        // The fill image is laid out over the whole track and clipped to the filled part, so its
        // pattern stays still and its rounded end isn't squeezed as the value changes. The saved
        // state ends with this block; otherwise the thumb would be clipped too.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (fill);
        drawNinePatch (g, skinImage (trackFill), track, 5);
    }

    // The position is used unrounded here, so the thumb can move by fractions of a pixel while the
    // fill moves in whole ones.
    const auto centre = vertical ? juce::Point<float> ((float) (x + width / 2), sliderPos)
                                 : juce::Point<float> (sliderPos, (float) (y + height / 2));
    drawImageFitted (g, skinImage (thumb), juce::Rectangle<float> (20.0f, 20.0f).withCentre (centre));
    endSkinDrawing (g);
}

void CantabelLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const bool horizontal =
        orientation == juce::TabbedButtonBar::TabsAtTop || orientation == juce::TabbedButtonBar::TabsAtBottom;
    // Tabs along the top or bottom are drawn in their active area, which leaves out the space
    // around the tab; tabs at the sides use their full bounds.
    const auto area = horizontal ? button.getActiveArea() : button.getLocalBounds();
    const bool front = button.isFrontTab();

    beginSkinDrawing (g, 1.0f);
    drawNinePatch (g, skinImage (front ? tabFront : tabBack), area, 8);
    endSkinDrawing (g);

    g.setColour (juce::Colour (front ? 0xFFFFE9B0 : 0xFF9A917E));
    g.setFont (juce::Font (13.0f));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
}

void CantabelLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                     const juce::Justification& position, juce::GroupComponent& group)
{
    // A subgroup has no panel image: its title takes the top 16 pixels and a faint line at y 19
    // runs the full width, even without a title. It looks the same when disabled.
    if (isSubgroup (group))
    {
        if (text.isNotEmpty())
        {
            g.setColour (juce::Colour (0xFFC9A227));
            g.setFont (juce::Font (12.5f, juce::Font::bold));
            g.drawText (text, juce::Rectangle<int> (0, 0, width, 16), position, true);
        }
        g.setColour (juce::Colour (0x40C9A227));
        g.fillRect (juce::Rectangle<int> (0, 19, width, 1));
        return;
    }

    beginSkinDrawing (g, group.isEnabled() ? 1.0f : disabledPanelOpacity);
    drawNinePatch (g, skinImage (panel), { 0, 0, width, height }, 16);
    endSkinDrawing (g);
    if (text.isNotEmpty())
    {
        g.setColour (juce::Colour (0xFFC9A227));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // The title stays 14 pixels clear of both sides, and the clamp covers a group narrower
        // than 28.
        g.drawText (text, juce::Rectangle<int> (14, 7, juce::jmax (width - 28, 0), 15), position, true);
    }
}

// The mark is stored on the button itself, so no list has to be kept or cleaned up. The dark text
// is set there too, for both toggle states, because the look's own light colour serves the
// ordinary buttons.
void CantabelLookAndFeel::markPrincipal (juce::Button& button)
{
    button.getProperties().set ("principal", true);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF1B1608));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF1B1608));
}

void CantabelLookAndFeel::markSubgroup (juce::GroupComponent& group)
{
    group.getProperties().set ("subgrupo", true);
}

// A component that was never marked has no such property and counts as ordinary. The key must be
// spelled exactly as in markPrincipal, since a mismatch would simply read as false.
bool CantabelLookAndFeel::isPrincipal (const juce::Component& component)
{
    return (bool) component.getProperties().getWithDefault ("principal", false);
}

bool CantabelLookAndFeel::isSubgroup (const juce::Component& component)
{
    return (bool) component.getProperties().getWithDefault ("subgrupo", false);
}
