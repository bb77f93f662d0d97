/*
 * Starts an external file drag on mouse press.
 */
#include "editor/FullDragButton.h"

bool dragFilesOut (const std::function<bool (juce::StringArray&)>& provider, juce::Component& source)
{
    juce::StringArray files;
    if (!provider || !provider (files) || files.isEmpty())
        return false;
    juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source, nullptr);
    return true;
}

FullDragButton::FullDragButton() = default;

FullDragButton::~FullDragButton()
{
    filesProvider = nullptr;
}

void FullDragButton::mouseDown (const juce::MouseEvent& e)
{
    // A started drag skips the base handler, so the button does not go down; without files the
    // press works as a normal click.
    if (!dragFilesOut (filesProvider, *this))
        juce::TextButton::mouseDown (e);
}
