#include "editor/CantabelEditor.h"

#include "model/Texts.h"
#include "processor/CantabelProcessor.h"

CantabelEditor::CantabelEditor (CantabelProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    loadLanguageSetting ("Cantabel");
    title.setText (trString ("Cantabel"), juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::textColourId, juce::Colour (0xff3a2f25));
    title.setFont (juce::Font (28.0f, juce::Font::bold));
    addAndMakeVisible (title);
    processor.onStateChanged = [this] { repaint(); };
    setResizable (true, true);
    setSize (juce::jmax (400, processor.ancho), juce::jmax (300, processor.alto));
}

CantabelEditor::~CantabelEditor()
{
    processor.onStateChanged = nullptr;
    processor.onStyleLearned = nullptr;
    processor.onRecipesChanged = nullptr;
}

void CantabelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xfff4efe4));
}

void CantabelEditor::resized()
{
    title.setBounds (getLocalBounds().removeFromTop (80));
}

juce::AudioProcessorEditor* CantabelProcessor::createEditor()
{
    return new CantabelEditor (*this);
}
