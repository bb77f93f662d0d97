/*
 * Chooses between the user's edited form and the one derived from style or melody, and finds where
 * the current bars start. Resetting fills formEdit but leaves it inactive; applying it only
 * switches the flag on.
 */
#include "processor/EditedForm.h"

#include "form/BarMap.h"
#include "form/FormFromMelody.h"
#include "form/FormTemplates.h"
#include "model/libbase/Texts.h"
#include "processor/CantabelProcessor.h"

std::vector<int32_t> currentBarStarts (const CantabelProcessor& processor)
{
    if (processor.timeline.sectionTimes.empty())
        return {};

    FormPlan plan = makeFormTemplate ("compases", {}, 0.0);
    for (const auto& entry : processor.timeline.sectionTimes)
    {
        Section s;
        s.name = "s";
        s.bars = entry.bars;
        s.meterNum = entry.meterNum;
        s.meterDen = entry.meterDen;
        plan.sections.push_back (s);
    }
    // Built from the timeline's sections, not formEdit, so edits not yet generated do not move
    // these bar starts.
    return buildBarMap (plan, processor.melody.ppq, processor.melody.beats, 4).barStarts;
}

void applyEditedForm (CantabelProcessor& processor)
{
    if (processor.formEdit.sections.empty())
        return;
    // Taken before the flag changes, and uncoalesced so it stays a separate undo step.
    processor.pushUndoSnapshot (trString ("estructura aplicada"), false);
    processor.formEditActive = true;
}

void revertToTemplateForm (CantabelProcessor& processor)
{
    processor.pushUndoSnapshot (trString ("vuelta a la forma predefinida"), false);
    processor.formEditActive = false;
}

FormPlan formForCurrentStyle (const CantabelProcessor& processor, int32_t templateIndex)
{
    // With three notes or fewer, the style's template is used even when melodiaCompleta is set.
    if (processor.melodiaCompleta && processor.melody.notes.size() >= 4)
        return formFromMelody (processor.prepareMelodyForForm(), processor.style);
    return templateForStyleAt (processor.style, templateIndex);
}

void resetEditedForm (CantabelProcessor& processor)
{
    processor.formEdit = formForCurrentStyle (processor, processor.structure);
    processor.formEditActive = false;
}
