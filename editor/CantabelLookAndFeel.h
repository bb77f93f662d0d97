#pragma once

#include "editor/SkinImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>

// The face the texts are drawn in, from Debian's packages: a sans-serif whose
// widths fit the layout's boxes.
inline constexpr const char* cantabelTypefaceName = "Open Sans";
// The faces, in order, that draw what the first one lacks (arrows, dingbat
// crosses, ⧉): a sans-serif, then one that holds them all.
inline constexpr const char* cantabelSymbolTypefaceNames[] = { "DejaVu Sans", "FreeSerif" };
// The face of the default monospaced font, for texts laid out in columns.
inline constexpr const char* cantabelMonospacedTypefaceName = "DejaVu Sans Mono";

// Renders SVG text into a cleared ARGB image of the given size; a null image
// when the text does not parse.
juce::Image renderSkinImage (const char* svgText, int width, int height);

// One of the nine pieces of a nine-patch drawing.
struct NinePatchPiece
{
    juce::Rectangle<int> source;
    juce::Rectangle<int> destination;
};

// The nine source and destination rectangles, corners first cut at the inset
// and shrunk to half the destination; empty pieces are left out. When the
// image has nothing between two corners, its middle line is stretched.
std::vector<NinePatchPiece> ninePatchPieces (int imageWidth, int imageHeight, juce::Rectangle<int> destination,
                                             int cornerInset);
void drawNinePatch (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> destination, int cornerInset);

// The program's dark theatre look with gold accents, drawn from skin images.
class CantabelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CantabelLookAndFeel();

    // A closed list leaves no pixels behind on the window under it.
    void preparePopupMenuWindow (juce::Component& newWindow) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    // Where and how a button's or a box's text is set: on one line at the
    // usual size or, where its room is too narrow for that, on two lines at
    // the size that lets the room's height hold them.
    struct TextSetting
    {
        juce::Font font;
        juce::Rectangle<int> area;
        int lines = 1;
    };
    static TextSetting settleText (const juce::StringArray& texts, const juce::Font& usual, juce::Rectangle<int> area,
                                   juce::Rectangle<int> twoLineArea);
    TextSetting textButtonSetting (juce::TextButton& button);
    static TextSetting toggleSetting (const juce::ToggleButton& button);
    // Box texts at the size of the labels beside them, up to the arrow.
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    // The size the box's shown text takes: two lines where one is too narrow.
    juce::Font comboTextFont (juce::ComboBox& box, const juce::Label& label);
    // A slider's value at the size of the labels beside it.
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;
    void drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                    const juce::Justification& position, juce::GroupComponent& group) override;

    // The default sans-serif resolves to the program's face, with the symbol
    // faces behind it for the characters it lacks.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    // Another main face (its name as the system knows it), e.g. to compare faces.
    void useMainTypeface (const juce::String& name);
    const juce::String& mainTypefaceName() const { return mainTypeface; }

    // A view's main action, drawn as a gold button with dark text.
    static void markPrincipal (juce::Button& button);
    // A group drawn as a light section heading instead of a panel.
    static void markSubgroup (juce::GroupComponent& group);
    static bool isPrincipal (const juce::Component& component);
    static bool isSubgroup (const juce::Component& component);

    // The slider track, 10 pixels thick across the middle of the slider.
    static juce::Rectangle<int> sliderTrack (int x, int y, int width, int height, bool vertical);
    // The filled part of the track for a thumb position.
    static juce::Rectangle<int> sliderFill (juce::Rectangle<int> track, float sliderPos, bool vertical);

    enum SkinIndex
    {
        background = 0,
        logo,
        panel,
        buttonNormal,
        buttonHover,
        buttonDown,
        buttonOn,
        comboBg,
        arrow,
        tabFront,
        tabBack,
        thumb,
        trackBg,
        trackFill,
        field,
        checkbox,
        tick
    };
    static_assert (tick + 1 == skin::imageCount, "one index per skin image");

    const juce::Image& skinImage (SkinIndex index) const { return images[(size_t) index]; }
    const juce::Image& backgroundImage() const { return skinImage (background); }
    const juce::Image& logoImage() const { return skinImage (logo); }

private:
    void loadSkin();
    void applyColours();

    std::array<juce::Image, skin::imageCount> images;
    juce::String mainTypeface{ cantabelTypefaceName };
    std::map<juce::String, juce::Typeface::Ptr> typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantabelLookAndFeel)
};

// While it lives, the look is the default one, through which every font in
// the process finds its typeface; the earlier default comes back after.
class DefaultLookAndFeelScope
{
public:
    explicit DefaultLookAndFeelScope (juce::LookAndFeel& look);
    ~DefaultLookAndFeelScope();

private:
    juce::LookAndFeel& look;
    juce::WeakReference<juce::LookAndFeel> before;

    JUCE_DECLARE_NON_COPYABLE (DefaultLookAndFeelScope)
};
