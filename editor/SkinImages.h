#pragma once

// The look-and-feel's skin, authored as SVG text. JUCE's SVG reader takes
// the opacity of a group down to each child instead of compositing the
// group, and reads a bare objectBoundingBox radius as user units, so the
// texts below give opacity per shape and radial radii in percent.
namespace skin
{
struct SkinImage
{
    const char* name;
    const char* svg;
    int width;
    int height;
};

extern const char* const background_svg;
extern const char* const logo_svg;
extern const char* const panel_svg;
extern const char* const button_normal_svg;
extern const char* const button_hover_svg;
extern const char* const button_down_svg;
extern const char* const button_on_svg;
extern const char* const combo_bg_svg;
extern const char* const arrow_svg;
extern const char* const tab_front_svg;
extern const char* const tab_back_svg;
extern const char* const thumb_svg;
extern const char* const track_bg_svg;
extern const char* const track_fill_svg;
extern const char* const field_svg;
extern const char* const checkbox_svg;
extern const char* const tick_svg;

constexpr int imageCount = 17;
// The images in the look-and-feel's order, with their pixel sizes.
const SkinImage* allImages();
} // namespace skin
