/*
 * Runs the generation, variation, A/B and undo actions and brings the view in line with what the
 * processor ends up holding. Each action asks the processor for a change, reads its state back for
 * the status text, and refreshes the roll, the report and the buttons that depend on it. Two flags
 * are shared with the rest of the view: generationRunning is set while the processor rewrites the
 * piece, and updating keeps the handlers quiet while a box is being filled.
 */
#include "editor/OrchestrateView.h"

#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

#include <cmath>

namespace
{
using Outcome = CantabelProcessor::GenerationOutcome;

// Returns untranslated text, so callers pass it through trString. The two outcomes that break
// share the final return; with no default label, a compiler that checks switches can report an
// enumerator added later without a case.
const char* generationStatus (Outcome outcome)
{
    switch (outcome)
    {
    case Outcome::written:
        return "Obra generada: el informe, arriba a la derecha";
    case Outcome::exportFailed:
        return "Obra generada, pero no se pudo escribir orquesta.mid";
    case Outcome::noNotes:
        return "La generación no dejó ninguna nota";
    case Outcome::declined:
        return "Generación cancelada";
    case Outcome::tooLong:
        return "Obra demasiado larga: el máximo es 4096 compases";
    case Outcome::none:
    case Outcome::tooFewNotes:
        break;
    }
    return "Faltan notas (mínimo 4)";
}

// Whether the run replaced the piece, so that the roll and report show it.
bool changedThePiece (Outcome outcome)
{
    // noNotes counts as a change, because the roll and report must then stop showing the earlier
    // piece.
    return outcome == Outcome::written || outcome == Outcome::exportFailed || outcome == Outcome::noNotes;
}

juce::String variationItemText (int index, double score)
{
    // Turns a zero-based index and a score into one-based text with a rounded percentage: index 0
    // with score 0.826 gives floor(82.6 + 0.5) = 83, shown as variation 1 with 83%.
    return trString ("Variación ") + juce::String (index + 1) + "  (" +
           juce::String ((int) std::floor (100.0 * score + 0.5)) + "%)";
}
} // namespace

void OrchestrateView::generate()
{
    // Runs on the message thread: the whole generation stays far under the
    // time a click may take.
    {
        // The flag gets its old value back when this block closes, before the refreshes below;
        // while it is true, timerCallback leaves the extension text alone.
        const juce::ScopedValueSetter<bool> running (generationRunning, true);
        processor.generatePiece();
    }
    const auto outcome = processor.lastGenerationOutcome;
    // Looked at only after a full success, so a failed orquesta.mid keeps its own message.
    const bool secondFileFailed = outcome == Outcome::written && processor.withoutMelodyMidiFailed;
    statusLabel.setText (trString (secondFileFailed ? "Obra generada, pero no se pudo escribir orquesta_sin_melodia.mid"
                                                    : generationStatus (outcome)),
                         juce::dontSendNotification);
    if (changedThePiece (outcome))
    {
        // Must come before refreshRoll(), which reads this toggle to choose between the base
        // melody and the generated part.
        editBaseToggle.setToggleState (false, juce::dontSendNotification);
        refreshRoll();
        showReport();
        fillVariationBox();
        // Automatic instruments may have given the part another preset.
        showPartSound();
    }
    // Done for every outcome, since these two depend on the processor's history and not on this
    // run's success.
    updateUndoEnabled();
    updateAbButton();
}

void OrchestrateView::createVariations()
{
    // Four runs: long enough to be seen waiting.
    juce::MouseCursor::showWaitCursor();
    bool made = false;
    {
        const juce::ScopedValueSetter<bool> running (generationRunning, true);
        made = processor.generateVariations (4);
    }
    juce::MouseCursor::hideWaitCursor();
    // Refilled even after a failure, so that the box matches the list the processor now holds.
    fillVariationBox();
    if (made)
    {
        statusLabel.setText (juce::String (processor.variations.size()) +
                                 trString (" variaciones generadas; activa la mejor"),
                             juce::dontSendNotification);
        editBaseToggle.setToggleState (false, juce::dontSendNotification);
        refreshRoll();
        showReport();
        showPartSound();
    }
    else
    {
        statusLabel.setText (trString (generationStatus (processor.lastGenerationOutcome)), juce::dontSendNotification);
    }
    updateUndoEnabled();
    updateAbButton();
}

void OrchestrateView::variationChosen()
{
    if (updating)
        return;
    const int k = variationBox.getSelectedId();
    // Ids are the index plus one, and JUCE returns 0 when nothing is selected. With four
    // variations, 1 to 4 pass; 5 gives 4 >= 4 and is refused.
    if (k < 1 || k - 1 >= processor.variations.size())
        return;
    processor.selectVariation (k - 1);
    refreshRoll();
    showReport();
    statusLabel.setText (trString ("Variación ") + juce::String (k) + trString (" activa"), juce::dontSendNotification);
    updateAbButton();
}

void OrchestrateView::toggleAB()
{
    if (!processor.toggleAB())
        return;
    updateAbButton();
    statusLabel.setText (trString (processor.abShowingPrevious ? "Mostrando generacion A (anterior)"
                                                               : "Mostrando generacion B (actual)"),
                         juce::dontSendNotification);
    refreshRoll();
    showReport();
}

void OrchestrateView::undoAction()
{
    // Read before undo(), while the step about to be undone is still the latest one.
    const auto description = processor.lastUndoDescription();
    if (!processor.undo())
        return;
    statusLabel.setText (trString ("Deshecho: ") +
                             (description.isNotEmpty() ? description : trString ("cambio anterior")),
                         juce::dontSendNotification);
    refreshRoll();
    showReport();
    updateUndoEnabled();
    updateAbButton();
}

void OrchestrateView::fillVariationBox()
{
    // Makes variationChosen() return at once if the refill reaches it, so filling the box never
    // selects a variation in the processor.
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    variationBox.clear (juce::dontSendNotification);
    const int count = processor.variations.size();
    for (int i = 0; i < count; ++i)
        variationBox.addItem (variationItemText (i, processor.variationScore (i)), i + 1);
    // An active index of -1 would become id 0, which JUCE takes as no selection.
    variationBox.setSelectedId (processor.variations.active + 1, juce::dontSendNotification);
    variationBox.setEnabled (count >= 2);
}

void OrchestrateView::updateAbButton()
{
    abButton.setEnabled (processor.abAvailable);
    // While the previous generation is showing, which toggleAB() calls A, the button reads B;
    // otherwise it reads A, also when disabled.
    abButton.setButtonText (processor.abAvailable && processor.abShowingPrevious ? "A/B: B" : "A/B: A");
}

void OrchestrateView::updateUndoEnabled()
{
    undoButton.setEnabled (!processor.undoHistory.empty());
}
