/*
 * Drives the editor in a real window and judges the drawing by single pixels of component
 * snapshots, which are also saved as PNG files. The size and front tab travel through the
 * processor's ancho, alto and pestana: they are set before showEditor, and they outlive
 * closeWindow, which is how a second editor can pick them up. The last test needs no editor and
 * draws a local panel of sample controls instead.
 */
#include "editor/EditorWindowSupport.h"

#include "model/libbase/Texts.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::EditorWindowTest;

// Red must be above 150 and more than 80 above blue; green is not looked at. (200, 160, 60)
// passes, while white fails because 255 is not above 255 + 80.
bool isGold (juce::Colour c)
{
    return c.getRed() > 150 && c.getRed() > c.getBlue() + 80;
}
} // namespace

TEST_F (EditorWindowTest, EveryTabOpensOnAClickAndIsDrawnInTheSkin)
{
    for (const auto size : { juce::Point<int> (680, 800), juce::Point<int> (560, 620) })
    {
        SCOPED_TRACE (size.toString());
        processor.ancho = size.x;
        processor.alto = size.y;
        // Without this the second size would start on the last tab, which the first pass leaves in
        // pestana.
        processor.pestana = 0;
        auto& editor = showEditor();
        ASSERT_EQ (editor.getWidth(), size.x);
        const auto label = juce::String (size.x) + "x" + juce::String (size.y);

        const auto whole = editor.createComponentSnapshot (editor.getLocalBounds());
        save (whole.getClippedImage (editor.headerArea), "header-" + label);
        // The logo and the gold line under the header.
        EXPECT_TRUE (isGold (whole.getPixelAt (29, 33)));
        // The line needs red only 60 above blue, less than isGold asks. Two pixels lower red must
        // be under 60 again, so a line that is too thick or sits too low fails.
        const auto line = whole.getPixelAt (size.x / 2, 43);
        EXPECT_GT (line.getRed(), line.getBlue() + 60);
        EXPECT_LT (whole.getPixelAt (size.x / 2, 45).getRed(), 60);

        auto& bar = editor.tabs.getTabbedButtonBar();
        for (int i = 0; i < editor.tabs.getNumTabs(); ++i)
        {
            SCOPED_TRACE (i);
            auto* button = bar.getTabButton (i);
            ASSERT_NE (button, nullptr);
            // A tab bar that is too narrow hides the buttons that do not fit, so this catches a
            // tab lost at the 560 width.
            ASSERT_TRUE (button->isShowing()) << "tab " << i << " fits in the bar";
            button->triggerClick();
            // triggerClick only posts the click; the tab changes while runUntil runs the message
            // loop. Both the component and the processor have to follow.
            ASSERT_TRUE (runUntil ([&] { return editor.tabs.getCurrentTabIndex() == i && processor.pestana == i; }));
            EXPECT_TRUE (editor.tabs.getCurrentContentComponent()->isShowing());

            const auto shot = editor.createComponentSnapshot (editor.getLocalBounds());
            save (shot, "tab" + juce::String (i) + "-" + label);
            // The front tab carries the gold bar of its image near its foot.
            const auto area = button->getBoundsInParent() + bar.getPosition() + editor.tabs.getPosition();
            EXPECT_TRUE (isGold (shot.getPixelAt (area.getCentreX(), area.getBottom() - 4)));
            for (int j = 0; j < editor.tabs.getNumTabs(); ++j)
                if (j != i)
                {
                    // A button's bounds are relative to the bar, the bar's to tabs and those of
                    // tabs to the editor, so the sum gives a point in the snapshot.
                    const auto other =
                        bar.getTabButton (j)->getBoundsInParent() + bar.getPosition() + editor.tabs.getPosition();
                    EXPECT_FALSE (isGold (shot.getPixelAt (other.getCentreX(), other.getBottom() - 4))) << j;
                }
        }
        closeWindow();
    }
}

TEST_F (EditorWindowTest, WindowSizeAndTabComeBackWhenTheWindowOpensAgain)
{
    auto& editor = showEditor();
    // Sizing the content and not the frame makes 900 by 700 the size of the editor itself, without
    // title bar or border.
    window->setContentComponentSize (900, 700);
    ASSERT_TRUE (runUntil ([&] { return editor.getWidth() == 900; }));
    editor.tabs.getTabbedButtonBar().getTabButton (4)->triggerClick();
    ASSERT_TRUE (runUntil ([&] { return processor.pestana == 4; }));
    EXPECT_EQ (processor.ancho, 900);
    EXPECT_EQ (processor.alto, 700);
    // The editor reference is dead from here on. The processor stays and carries the size and tab
    // to the next editor.
    closeWindow();

    auto& reopened = showEditor();
    EXPECT_EQ (reopened.getWidth(), 900);
    EXPECT_EQ (reopened.getHeight(), 700);
    EXPECT_EQ (reopened.tabs.getCurrentTabName(), trString ("Exportación"));
}

// Every control the views use, drawn by the look-and-feel on the window's
// background, for a person to look at and for the main colours to be checked.
TEST_F (EditorWindowTest, ControlsAreDrawnFromTheSkin)
{
    // The controls sit at fixed coordinates on which the pixel checks at the end of the test
    // depend, so a control moved in resized needs its sample point moved too.
    struct Sampler : public juce::Component
    {
        Sampler()
        {
            setLookAndFeel (&lookAndFeel);
            addAndMakeVisible (panel);
            addAndMakeVisible (heading);
            for (auto* b : { &normal, &principal, &disabled, &toggled })
                addAndMakeVisible (b);
            normal.setButtonText ("Normal");
            principal.setButtonText ("Generar");
            CantabelLookAndFeel::markPrincipal (principal);
            disabled.setButtonText ("Desactivado");
            disabled.setEnabled (false);
            toggled.setButtonText ("Activo");
            toggled.setClickingTogglesState (true);
            toggled.setToggleState (true, juce::dontSendNotification);
            combo.addItem (juce::String::fromUTF8 ("Sinfónico"), 1);
            combo.setSelectedId (1);
            field.setText (juce::String::fromUTF8 ("✖ ✕ ⧉ ↑ ↓ − ª · … « » × – ±"));
            horizontal.setSliderStyle (juce::Slider::LinearHorizontal);
            horizontal.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            horizontal.setValue (7.0);
            vertical.setSliderStyle (juce::Slider::LinearVertical);
            vertical.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            vertical.setValue (3.0);
            tick.setButtonText ("Orquesta completa");
            tick.setToggleState (true, juce::dontSendNotification);
            panel.setText ("Sonido");
            heading.setText ("Cuerdas");
            CantabelLookAndFeel::markSubgroup (heading);
            for (auto* c : std::initializer_list<juce::Component*>{ &combo, &field, &horizontal, &vertical, &tick })
                addAndMakeVisible (c);
            setSize (480, 360);
        }
        // lookAndFeel is a member and is destroyed before the Component base, so the component has
        // to let go of it first.
        ~Sampler() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override
        {
            g.drawImage (lookAndFeel.backgroundImage(), getLocalBounds().toFloat());
        }

        void resized() override
        {
            panel.setBounds (10, 10, 460, 340);
            normal.setBounds (30, 40, 120, 28);
            principal.setBounds (170, 40, 140, 28);
            disabled.setBounds (330, 40, 120, 28);
            toggled.setBounds (30, 80, 120, 28);
            combo.setBounds (170, 80, 140, 26);
            tick.setBounds (330, 80, 130, 24);
            field.setBounds (30, 120, 280, 28);
            heading.setBounds (30, 160, 280, 40);
            horizontal.setBounds (30, 210, 280, 24);
            vertical.setBounds (340, 120, 30, 200);
        }

        CantabelLookAndFeel lookAndFeel;
        juce::GroupComponent panel, heading;
        juce::TextButton normal, principal, disabled, toggled;
        juce::ComboBox combo;
        juce::TextEditor field;
        juce::Slider horizontal{ juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
        juce::Slider vertical{ juce::Slider::LinearVertical, juce::Slider::NoTextBox };
        juce::ToggleButton tick;
    };

    Sampler sampler;
    juce::DocumentWindow frame ("Cantabel skin test", juce::Colours::black, 0);
    frame.setContentNonOwned (&sampler, true);
    frame.setVisible (true);
    ASSERT_TRUE (runUntil ([&] { return sampler.isShowing(); }));
    const auto shot = sampler.createComponentSnapshot (sampler.getLocalBounds());
    save (shot, "controls");

    EXPECT_TRUE (isGold (shot.getPixelAt (185, 47))); // principal button
    EXPECT_FALSE (isGold (shot.getPixelAt (90, 54))); // normal button
    // Both points lie 60 across and 20 down in their buttons. The disabled one passes when it is
    // darker, equal or less than 0.02 brighter.
    EXPECT_LT (shot.getPixelAt (390, 60).getBrightness(), shot.getPixelAt (90, 60).getBrightness() + 0.02f);
    EXPECT_GT (shot.getPixelAt (90, 100).getRed(), shot.getPixelAt (90, 60).getRed() + 30); // toggled on
    // On the default range of 0 to 10, the value 7 puts the thumb near x 226 (30 + 0.7 * 280), so
    // x 60 is well inside the fill.
    EXPECT_TRUE (isGold (shot.getPixelAt (60, 222)));   // slider fill left of the thumb
    // The value 3 puts this thumb near y 260 (320 - 0.3 * 200): y 280 is in the fill and y 140 in
    // the bare track.
    EXPECT_TRUE (isGold (shot.getPixelAt (355, 280)));  // vertical fill below the thumb
    EXPECT_FALSE (isGold (shot.getPixelAt (355, 140))); // vertical track above it
    frame.clearContentComponent();
}
