/*
 * Writes settings to the processor with an undo step, and copies the style's structures, the
 * whole-melody mode and the learned-style figures back into the controls. Values shared with the
 * processor are read and written under stateLock, and the updating flag keeps a refill from being
 * taken for a user's choice.
 */
#include "editor/OrchestrateView.h"

#include "form/FormTemplates.h"
#include "form/LearnedStyle.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <cmath>

void OrchestrateView::changeSetting (const char* undoLabel, const std::function<void()>& write)
{
    if (updating)
        return;
    // Taken before write() runs, so undo returns to the old value.
    processor.pushUndoSnapshot (trString (undoLabel), true);
    const StateLock::Scoped sl (processor.stateLock);
    write();
}

void OrchestrateView::fillStructureList()
{
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    const StateLock::Scoped sl (processor.stateLock);
    structureBox.clear (juce::dontSendNotification);
    // Ids count from 1 in template order, so structure index 2 is selected as id 3.
    int id = 1;
    for (const auto& plan : templatesForStyle (processor.style))
        structureBox.addItem (trString (plan.name), id++);
    structureBox.setSelectedId (processor.structure + 1, juce::dontSendNotification);
}

void OrchestrateView::updateMelodyCompleteState()
{
    bool whole = false;
    {
        const StateLock::Scoped sl (processor.stateLock);
        whole = processor.melodiaCompleta;
    }
    melodyCompleteToggle.setToggleState (whole, juce::dontSendNotification);
    // With the whole melody in use, structure and duration cannot be chosen here.
    structureBox.setEnabled (!whole);
    durationBox.setEnabled (!whole);
    structureBox.setTooltip (trString (whole ? "Con la melodía completa, la estructura sale de la melodía (se "
                                               "puede retocar en la pestaña Estructura)."
                                             : "Las estructuras del estilo elegido."));
}

void OrchestrateView::updateLearnedLabel()
{
    // Rounds to the nearest percent: a weight of 0.375 gives floor(37.5 + 0.5) = 38.
    const auto percent = (int) std::floor (100.0 * learnedStyleWeight() + 0.5);
    learnedLabel.setText (juce::String (learnedStyleCount()) + trString (" notas aprendidas · peso ") +
                              juce::String (percent) + "%",
                          juce::dontSendNotification);
}
