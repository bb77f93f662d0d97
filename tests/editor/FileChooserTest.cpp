/*
 * Checks how file dialogs are launched, answered and freed, how replacing a file is confirmed, and
 * how a button drags files out. A test opens a dialog from a component in a real window, answers
 * it through fileChooserTesting, and keeps the message loop running until the callback has filled
 * an Answer and openFileChooserCount() has dropped. The waiting matters: dialogs, callbacks and
 * clicks go through the message loop, so a result read straight after the action may not be there
 * yet.
 */
#include "editor/EditorWindowSupport.h"
#include "editor/FileChooserLauncher.h"
#include "editor/FullDragButton.h"
#include "editor/PeerInput.h"

#include <gtest/gtest.h>

namespace
{
using cantabel::test::EditorWindowTest;

// An empty name gives the midi folder itself, which open() uses as the dialog's starting place.
juce::File fixture (const char* name)
{
    return juce::File (CANTABEL_TEST_DATA).getChildFile ("midi").getChildFile (name);
}

// A plain component in a real window, as a view asks for its dialogs.
class FileChooserTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        // A skip in the base SetUp() returns from that function alone, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        owner = std::make_unique<juce::Component>();
        owner->setSize (700, 600);
        window = std::make_unique<juce::DocumentWindow> ("FileChooser test", juce::Colours::black, 0);
        // The window does not own its content; true makes it fit the content's 700 x 600.
        window->setContentNonOwned (owner.get(), true);
        window->setVisible (true);
        ASSERT_TRUE (runUntil ([&] { return owner->isShowing(); }));
    }

    // The window goes before the component it shows. Left to the destructors it would be the other
    // way round, since owner belongs to the derived class.
    void TearDown() override
    {
        window.reset();
        owner.reset();
        // Nothing a test opened may outlive it.
        EXPECT_TRUE (runUntil ([] { return openFileChooserCount() == 0; }));
    }

    // The callback writes here through a reference, so an Answer has to live until its chooser is
    // gone. The count tells a cancelled dialog from one that never called back, as both leave
    // result empty.
    struct Answer
    {
        int calls = 0;
        juce::File result;
    };

    // Returns with the dialog still open; the test must answer it or close its window. A failed
    // wait leaves this helper but not the test that called it.
    void open (Answer& answer, const juce::String& title = "Importar")
    {
        launchFileChooser (makeFileChooser (title, fixture (""), "*.mid;*.midi", owner.get()), openFileFlags(),
                           owner.get(),
                           [&answer] (const juce::FileChooser& chooser)
                           {
                               ++answer.calls;
                               answer.result = chooser.getResult();
                           });
        // Any modal component satisfies this, so with one dialog already up a second call does not
        // wait.
        ASSERT_TRUE (runUntil ([] { return juce::Component::getNumCurrentlyModalComponents() > 0; }));
    }

    // Index 0 is the modal component in front. Null when none is open or when it is something
    // else, such as an AlertWindow.
    static juce::FileChooserDialogBox* openDialog()
    {
        return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent (0));
    }

    // Collects button and label texts depth first from the front dialog; empty when no dialog is
    // open.
    static juce::StringArray dialogTexts()
    {
        juce::StringArray texts;
        // A std::function, because a plain lambda cannot call itself by name.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            if (auto* b = dynamic_cast<juce::Button*> (&c))
                texts.add (b->getButtonText());
            if (auto* l = dynamic_cast<juce::Label*> (&c))
                texts.add (l->getText());
            for (auto* child : c.getChildren())
                walk (*child);
        };
        if (auto* dialog = openDialog())
            walk (*dialog);
        return texts;
    }

    std::unique_ptr<juce::Component> owner;
};

class FullDragButtonTest : public FileChooserTest
{
};
} // namespace

TEST_F (FileChooserTest, AnAnsweredDialogCallsBackOnceAndIsFreed)
{
    Answer answer;
    // Set before the launch, since the hook applies to the next dialog.
    fileChooserTesting::answerNextDialog (fixture ("pistas_bateria.mid"));
    open (answer);
    ASSERT_TRUE (runUntil ([&] { return answer.calls == 1; }));
    EXPECT_EQ (answer.result, fixture ("pistas_bateria.mid"));
    // Freeing is waited for apart from the callback; it need not be finished when the callback
    // runs.
    EXPECT_TRUE (runUntil ([] { return openFileChooserCount() == 0; }));

    // Cancelled: the callback still comes, with no file.
    Answer cancelled;
    open (cancelled);
    // An empty File plays the user's cancel.
    ASSERT_TRUE (fileChooserTesting::answerOpenDialog ({}));
    ASSERT_TRUE (runUntil ([&] { return cancelled.calls == 1; }));
    EXPECT_EQ (cancelled.result, juce::File());
}

TEST_F (FileChooserTest, TwoOpenDialogsAreEachFreedAfterTheirOwnCallback)
{
    Answer first, second;
    open (first, "uno");
    open (second, "dos");
    EXPECT_EQ (openFileChooserCount(), 2);

    ASSERT_TRUE (fileChooserTesting::answerOpenDialog (fixture ("tema_desarrollo.mid")));
    // The sum leaves open which of the two dialogs is answered first.
    ASSERT_TRUE (runUntil ([&] { return first.calls + second.calls == 1; }));
    ASSERT_TRUE (runUntil ([] { return openFileChooserCount() == 1; }));

    ASSERT_TRUE (fileChooserTesting::answerOpenDialog (fixture ("pistas_bateria.mid")));
    ASSERT_TRUE (runUntil ([&] { return first.calls == 1 && second.calls == 1; }));
    EXPECT_TRUE (runUntil ([] { return openFileChooserCount() == 0; }));
    // Two different files went in, so equal results would mean that one answer reached both
    // callbacks.
    EXPECT_NE (first.result, second.result);
}

TEST_F (FileChooserTest, AWindowClosedWithItsDialogOpenGetsNoCallbackAndTheChooserGoes)
{
    Answer answer;
    open (answer);
    window.reset();
    owner.reset();
    // The dialog lived in the window and closes with it; should it still be
    // open, it is answered.
    fileChooserTesting::answerOpenDialog (fixture ("pistas_bateria.mid"));
    EXPECT_TRUE (runUntil ([] { return openFileChooserCount() == 0; }));
    // Gives a late callback time to arrive; without it the zero below would prove little.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (answer.calls, 0);
}

TEST_F (FileChooserTest, TheDialogSpeaksTheWindowsLanguage)
{
    for (const bool english : { false, true })
    {
        SCOPED_TRACE (english);
        setEnglishActive (english);
        Answer answer;
        open (answer);
        const auto texts = dialogTexts();
        for (const char* word : { "Abrir", "Cancelar", "Ruta:" })
            EXPECT_TRUE (texts.contains (trString (word))) << word << " in " << texts.joinIntoString ("|");
        // Guards the loop above, which would also pass if neither the dialog nor trString() had
        // changed language.
        EXPECT_EQ (texts.contains ("Open"), english);
        // Closed before the next pass, so the dialog built in Spanish is not read as the English
        // one.
        ASSERT_TRUE (fileChooserTesting::answerOpenDialog ({}));
        ASSERT_TRUE (runUntil ([&] { return answer.calls == 1; }));
    }
}

TEST_F (FileChooserTest, ReplacingAnExistingFileIsAskedInOurWords)
{
    const auto folder = juce::File::createTempFile ("confirm");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("obra.mid");

    // A list and not a flag: comparing it with a single element also catches a second answer.
    std::vector<bool> answers;
    const auto record = [&answers] (bool replace) { answers.push_back (replace); };
    // No file yet: yes at once, nothing asked.
    confirmReplacing (target, owner.get(), record);
    // No message loop has run since the call, so the answer came from inside confirmReplacing().
    EXPECT_EQ (answers, std::vector<bool>{ true });
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);

    ASSERT_TRUE (target.replaceWithText ("x"));
    for (const bool replace : { true, false })
    {
        answers.clear();
        confirmReplacing (target, owner.get(), record);
        ASSERT_TRUE (runUntil ([] { return juce::Component::getNumCurrentlyModalComponents() > 0; }));
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent (0));
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), trString ("El archivo ya existe"));
        juce::StringArray buttons;
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                buttons.add (b->getButtonText());
        EXPECT_EQ (buttons, juce::StringArray (trString ("Reemplazar"), trString ("Cancelar")));
        // The button is found by its text, so the translated word is needed.
        alert->triggerButtonClick (trString (replace ? "Reemplazar" : "Cancelar"));
        ASSERT_TRUE (runUntil ([&] { return !answers.empty(); }));
        EXPECT_EQ (answers, std::vector<bool>{ replace });
    }

    // The asking view gone: no answer reaches it.
    answers.clear();
    confirmReplacing (target, owner.get(), record);
    ASSERT_TRUE (runUntil ([] { return juce::Component::getNumCurrentlyModalComponents() > 0; }));
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent (0));
    ASSERT_NE (alert, nullptr);
    window.reset();
    owner.reset();
    // The alert is used after the view is gone, so neither the view nor its window may own it.
    alert->triggerButtonClick (trString ("Reemplazar"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (answers.empty());
    folder.deleteRecursively();
}

// The button pressed through its window's peer, as a mouse does.
TEST_F (FullDragButtonTest, DragsWhatItsProviderGivesElseClicks)
{
    FullDragButton button;
    button.setButtonText ("Arrastrar");
    button.setBounds (20, 20, 200, 30);
    owner->addAndMakeVisible (button);
    int clicks = 0, asks = 0;
    button.onClick = [&] { ++clicks; };

    cantabel::test::PeerInput input (button);
    const auto press = [&]
    {
        // The middle of the 200 x 30 button.
        input.click ({ 100.0f, 15.0f });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };

    struct Case
    {
        const char* name;
        bool answer;
        juce::StringArray files;
        // A running total over the cases: the refusal makes it 1, the missing path 2, and the case
        // with a file leaves it at 2 because the press becomes a drag.
        int clicksAfter;
    };
    const auto file = fixture ("pistas_bateria.mid").getFullPathName();
    const Case cases[] = {
        { "a refusing provider", false, { file }, 1 },
        { "a provider giving no path", true, {}, 2 },
        { "a provider giving a file", true, { file }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Captures c by reference, so it is replaced on the next pass and cleared after the loop.
        button.filesProvider = [&] (juce::StringArray& files)
        {
            ++asks;
            files.addArray (c.files);
            return c.answer;
        };
        const int asksBefore = asks;
        press();
        // Asked once a press, whatever the provider answers.
        EXPECT_EQ (asks, asksBefore + 1);
        EXPECT_EQ (clicks, c.clicksAfter);
    }

    // With no provider it is a plain button.
    button.filesProvider = nullptr;
    press();
    EXPECT_EQ (clicks, 3);

    // The same refusals without a press: a provider that says no, then no provider at all.
    EXPECT_FALSE (dragFilesOut ([] (juce::StringArray&) { return false; }, button));
    EXPECT_FALSE (dragFilesOut ({}, button));
}
