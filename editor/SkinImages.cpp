/*
 * Embeds the skin's pictures in the program as SVG text and lists them in one table. Each constant
 * is a complete SVG document with its own size and gradients, so an id such as face can recur from
 * one to the next without a clash. allImages returns the table, whose rows pair a name and a text
 * with a width and a height. Nothing here parses or draws. A new picture needs its constant and
 * its row, with imageCount kept in step.
 */
#include "editor/SkinImages.h"

namespace skin
{
// The raw string needs its svg delimiter: attributes that end in a bracket and a quote, as the url
// fills do, would close a plain one. Shapes paint in document order, so the floor from y 712
// covers the foot of the curtains and their folds. The matrix scales the glow from unit
// coordinates to the picture: its centre lands at 340, 704 and its radii become 489.6 and 576.
// Each curtain takes 170, a quarter of the width, and fades inwards; the right one does so by
// running its gradient from x 1 to 0.
const char* const background_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="680" height="800" viewBox="0 0 680 800">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#1B1F2A"/>
      <stop offset="0.5" stop-color="#12151C"/>
      <stop offset="1" stop-color="#0A0C11"/>
    </linearGradient>
    <radialGradient id="glow" gradientUnits="userSpaceOnUse" cx="0.5" cy="0.88" r="0.72"
                    gradientTransform="matrix(680 0 0 800 0 0)">
      <stop offset="0" stop-color="#C9A227" stop-opacity="0.30"/>
      <stop offset="0.55" stop-color="#8A6D2B" stop-opacity="0.10"/>
      <stop offset="1" stop-color="#8A6D2B" stop-opacity="0"/>
    </radialGradient>
    <linearGradient id="curtainLeft" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#33121A" stop-opacity="0.90"/>
      <stop offset="0.55" stop-color="#2A0F16" stop-opacity="0.45"/>
      <stop offset="1" stop-color="#2A0F16" stop-opacity="0"/>
    </linearGradient>
    <linearGradient id="curtainRight" x1="1" y1="0" x2="0" y2="0">
      <stop offset="0" stop-color="#33121A" stop-opacity="0.90"/>
      <stop offset="0.55" stop-color="#2A0F16" stop-opacity="0.45"/>
      <stop offset="1" stop-color="#2A0F16" stop-opacity="0"/>
    </linearGradient>
    <linearGradient id="floor" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#0D0F14"/>
      <stop offset="1" stop-color="#06070A"/>
    </linearGradient>
  </defs>
  <rect x="0" y="0" width="680" height="800" fill="url(#sky)"/>
  <rect x="0" y="0" width="680" height="800" fill="url(#glow)"/>
  <rect x="0" y="0" width="170" height="800" fill="url(#curtainLeft)"/>
  <rect x="510" y="0" width="170" height="800" fill="url(#curtainRight)"/>
  <rect x="8" y="0" width="16" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="42" y="0" width="12" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="72" y="0" width="14" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="106" y="0" width="10" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="134" y="0" width="12" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="546" y="0" width="12" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="576" y="0" width="10" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="604" y="0" width="14" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="634" y="0" width="12" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="660" y="0" width="16" height="800" fill="#0B0A10" fill-opacity="0.32"/>
  <rect x="0" y="712" width="680" height="88" fill="url(#floor)"/>
  <rect x="0" y="712" width="680" height="2" fill="#C9A227" fill-opacity="0.38"/>
  <circle cx="86" cy="128" r="2.4" fill="#F0D67A" fill-opacity="0.30"/>
  <circle cx="152" cy="214" r="1.8" fill="#F0D67A" fill-opacity="0.18"/>
  <circle cx="64" cy="300" r="2.0" fill="#F0D67A" fill-opacity="0.22"/>
  <circle cx="196" cy="96" r="1.6" fill="#F0D67A" fill-opacity="0.16"/>
  <circle cx="128" cy="404" r="2.6" fill="#F0D67A" fill-opacity="0.20"/>
  <circle cx="242" cy="170" r="1.5" fill="#F0D67A" fill-opacity="0.14"/>
  <circle cx="594" cy="142" r="2.4" fill="#F0D67A" fill-opacity="0.28"/>
  <circle cx="526" cy="236" r="1.8" fill="#F0D67A" fill-opacity="0.18"/>
  <circle cx="620" cy="318" r="2.0" fill="#F0D67A" fill-opacity="0.22"/>
  <circle cx="482" cy="108" r="1.6" fill="#F0D67A" fill-opacity="0.15"/>
  <circle cx="556" cy="418" r="2.6" fill="#F0D67A" fill-opacity="0.20"/>
  <circle cx="436" cy="184" r="1.5" fill="#F0D67A" fill-opacity="0.14"/>
  <circle cx="340" cy="86" r="2.2" fill="#F0D67A" fill-opacity="0.24"/>
  <circle cx="300" cy="640" r="2.8" fill="#F0D67A" fill-opacity="0.22"/>
  <circle cx="392" cy="586" r="2.0" fill="#F0D67A" fill-opacity="0.18"/>
  <circle cx="212" cy="612" r="2.4" fill="#F0D67A" fill-opacity="0.20"/>
</svg>)svg";

// One gradient over the whole image: the crossbar and the strings have a
// flat bounding box, which an objectBoundingBox gradient cannot span.
const char* const logo_svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">
  <defs>
    <linearGradient id="gold" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="96">
      <stop offset="0" stop-color="#FFF1C2"/>
      <stop offset="0.45" stop-color="#E0C04A"/>
      <stop offset="1" stop-color="#8A6D2B"/>
    </linearGradient>
  </defs>
  <path d="M34 80 C 20 64, 14 44, 20 24" fill="none" stroke="url(#gold)" stroke-width="5" stroke-linecap="round"/>
  <path d="M62 80 C 76 64, 82 44, 76 24" fill="none" stroke="url(#gold)" stroke-width="5" stroke-linecap="round"/>
  <path d="M20 26 L 76 26" fill="none" stroke="url(#gold)" stroke-width="4" stroke-linecap="round"/>
  <line x1="33" y1="31" x2="33" y2="74" stroke="url(#gold)" stroke-width="2.2" stroke-linecap="round" stroke-opacity="0.85"/>
  <line x1="41" y1="31" x2="41" y2="74" stroke="url(#gold)" stroke-width="2.2" stroke-linecap="round" stroke-opacity="0.85"/>
  <line x1="55" y1="31" x2="55" y2="74" stroke="url(#gold)" stroke-width="2.2" stroke-linecap="round" stroke-opacity="0.85"/>
  <line x1="63" y1="31" x2="63" y2="74" stroke="url(#gold)" stroke-width="2.2" stroke-linecap="round" stroke-opacity="0.85"/>
  <rect x="27" y="74" width="42" height="11" rx="5" fill="url(#gold)"/>
  <circle cx="20" cy="21" r="5" fill="url(#gold)"/>
  <circle cx="76" cy="21" r="5" fill="url(#gold)"/>
</svg>)svg";

// A stroke is centred on its path, so a width of 2 around a rectangle from 1 to 239 paints from 0
// to 240 and is not cut off. A wider stroke needs the rectangle moved in. The fill is slightly
// transparent and lets a little of what lies below show.
const char* const panel_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="140" viewBox="0 0 240 140">
  <rect x="1" y="1" width="238" height="138" rx="12" fill="#14171F" fill-opacity="0.94" stroke="#5A4D24" stroke-width="2"/>
  <rect x="5" y="5" width="230" height="130" rx="9" fill="none" stroke="#C9A227" stroke-opacity="0.20" stroke-width="1"/>
</svg>)svg";

// The four button pictures share this outline, so a change of state alters the colours and not the
// shape. The faint strip that gives the gloss starts at 4, clear of the border, whose inner edge
// is at 2.
const char* const button_normal_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="34" viewBox="0 0 160 34">
  <defs>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#343A49"/>
      <stop offset="1" stop-color="#242833"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="158" height="32" rx="7" fill="url(#face)" stroke="#4A4433" stroke-width="2"/>
  <rect x="4" y="4" width="152" height="11" rx="5" fill="#FFFFFF" fill-opacity="0.05"/>
</svg>)svg";

// Lighter face and border than at rest, with the gloss raised from 0.05 to 0.07. A change to the
// outline belongs in all four states, or the edge would jump between them.
const char* const button_hover_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="34" viewBox="0 0 160 34">
  <defs>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3E4657"/>
      <stop offset="1" stop-color="#2C3240"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="158" height="32" rx="7" fill="url(#face)" stroke="#8A6D2B" stroke-width="2"/>
  <rect x="4" y="4" width="152" height="11" rx="5" fill="#FFFFFF" fill-opacity="0.07"/>
</svg>)svg";

// The face is darker than at rest and has no gloss strip, which makes the button look pressed in.
const char* const button_down_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="34" viewBox="0 0 160 34">
  <defs>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#1E222B"/>
      <stop offset="1" stop-color="#191C24"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="158" height="32" rx="7" fill="url(#face)" stroke="#C9A227" stroke-width="2"/>
</svg>)svg";

// A gold face sets this state apart from the grey ones. Its gloss is a warm white at 0.10,
// stronger than in the other states.
const char* const button_on_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="34" viewBox="0 0 160 34">
  <defs>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#7E6620"/>
      <stop offset="1" stop-color="#4E3E12"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="158" height="32" rx="7" fill="url(#face)" stroke="#E0C04A" stroke-width="2"/>
  <rect x="4" y="4" width="152" height="11" rx="5" fill="#FFF6E0" fill-opacity="0.10"/>
</svg>)svg";

// The border is 1.3 wide on a path at 1, so it paints from 0.35 to 159.65 and leaves the outermost
// pixels partly clear at the natural size.
const char* const combo_bg_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="30" viewBox="0 0 160 30">
  <defs>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#262B38"/>
      <stop offset="1" stop-color="#1D2029"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="158" height="28" rx="7" fill="url(#face)" stroke="#4A5062" stroke-width="1.3"/>
  <rect x="4" y="4" width="152" height="9" rx="4" fill="#FFFFFF" fill-opacity="0.04"/>
</svg>)svg";

// Points down, with its tip at x 7, the middle of the 14 units.
const char* const arrow_svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="14" height="9" viewBox="0 0 14 9">
  <polygon points="1,1.5 13,1.5 7,8" fill="#C9A227"/>
</svg>)svg";

// Takes the face and border colours of the resting button. The gold bar comes last so that it
// paints over the face and the border: it spans y 25 to 29, while the bottom stroke spans 28 to
// 30.
const char* const tab_front_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="140" height="30" viewBox="0 0 140 30">
  <defs>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#343A49"/>
      <stop offset="1" stop-color="#242833"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="138" height="28" rx="7" fill="url(#face)" stroke="#4A4433" stroke-width="2"/>
  <rect x="4" y="4" width="132" height="10" rx="4" fill="#FFFFFF" fill-opacity="0.05"/>
  <rect x="8" y="25" width="124" height="4" fill="#C9A227"/>
</svg>)svg";

// Keeps the outline of tab_front_svg, so the edges stay put when a tab changes place; only the
// flat fill and the absent bar tell them apart.
const char* const tab_back_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="140" height="30" viewBox="0 0 140 30">
  <rect x="1" y="1" width="138" height="28" rx="7" fill="#1B1E26" stroke="#2A2E3A" stroke-width="2"/>
</svg>)svg";

// The gradient's percentages refer to the circle's own box, which runs from 1.4 to 18.6. Its
// bright centre is therefore at x 7.42 and y 6.56, up and to the left of the middle at 10. With
// half the stroke the knob reaches a radius of 9.3, inside the 10 available.
const char* const thumb_svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <defs>
    <radialGradient id="knob" cx="35%" cy="30%" r="85%">
      <stop offset="0" stop-color="#FFF1C2"/>
      <stop offset="0.55" stop-color="#D9B545"/>
      <stop offset="1" stop-color="#8A6D2B"/>
    </radialGradient>
  </defs>
  <circle cx="10" cy="10" r="8.6" fill="url(#knob)" stroke="#6B5518" stroke-width="1.4"/>
  <circle cx="10" cy="10" r="4.8" fill="none" stroke="#FFF6E0" stroke-opacity="0.35" stroke-width="1"/>
</svg>)svg";

// The corner radius of 4 is half the height of 8, which makes the ends full half circles; a new
// height needs a new radius.
const char* const track_bg_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="10" viewBox="0 0 40 10">
  <rect x="1" y="1" width="38" height="8" rx="4" fill="#0E1116" stroke="#3A3F52" stroke-width="2"/>
</svg>)svg";

// Uses the rectangle of track_bg_svg, so at the same size it covers that picture exactly, border
// included.
const char* const track_fill_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="10" viewBox="0 0 40 10">
  <defs>
    <linearGradient id="fill" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#F5E2A0"/>
      <stop offset="1" stop-color="#C9A227"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="38" height="8" rx="4" fill="url(#fill)" stroke="#8A6D2B" stroke-width="2"/>
</svg>)svg";

// Shares the border colour and width of combo_bg_svg, but with a flat, darker fill.
const char* const field_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40" viewBox="0 0 200 40">
  <rect x="1" y="1" width="198" height="38" rx="6" fill="#151821" stroke="#4A5062" stroke-width="1.3"/>
  <rect x="4" y="4" width="192" height="12" rx="4" fill="#FFFFFF" fill-opacity="0.03"/>
</svg>)svg";

// The border's inner edges lie at 2 and 14, which is the room left for a tick laid over it at the
// same size.
const char* const checkbox_svg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <rect x="1" y="1" width="14" height="14" rx="4" fill="#1D2029" stroke="#8A6D2B" stroke-width="2"/>
</svg>)svg";

const char* const tick_svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <polyline points="3.5,8.4 6.6,11.6 12.6,4.4" fill="none" stroke="#F0D67A" stroke-width="2.6"
            stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

// Returns the first row without a length, so callers stop at imageCount. The table is static and
// outlives the call.
const SkinImage* allImages()
{
    // The sizes repeat those in each SVG's root element and nothing here compares them, so change
    // both together. Rows beyond imageCount do not compile, while too few leave empty rows at the
    // end.
    static const SkinImage images[imageCount] = {
        { "background_svg", background_svg, 680, 800 },
        { "logo_svg", logo_svg, 96, 96 },
        { "panel_svg", panel_svg, 240, 140 },
        { "button_normal_svg", button_normal_svg, 160, 34 },
        { "button_hover_svg", button_hover_svg, 160, 34 },
        { "button_down_svg", button_down_svg, 160, 34 },
        { "button_on_svg", button_on_svg, 160, 34 },
        { "combo_bg_svg", combo_bg_svg, 160, 30 },
        { "arrow_svg", arrow_svg, 14, 9 },
        { "tab_front_svg", tab_front_svg, 140, 30 },
        { "tab_back_svg", tab_back_svg, 140, 30 },
        { "thumb_svg", thumb_svg, 20, 20 },
        { "track_bg_svg", track_bg_svg, 40, 10 },
        { "track_fill_svg", track_fill_svg, 40, 10 },
        { "field_svg", field_svg, 200, 40 },
        { "checkbox_svg", checkbox_svg, 16, 16 },
        { "tick_svg", tick_svg, 16, 16 },
    };
    return images;
}
} // namespace skin
