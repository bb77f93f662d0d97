#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Repaints what a popup list covered in the program's other windows once the
// list is gone. Destroying the list's window makes the framework read the
// server's answer, and with it the exposure of the windows below, into the
// connection's queue; nothing then wakes the event loop to handle it, so the
// list's pixels would stay until the next input event.
void repaintUnderWhenClosed (juce::Component& popupWindow);
