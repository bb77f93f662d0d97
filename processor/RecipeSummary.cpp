/*
 * Builds a recipe's description by appending fragments in a fixed order: style, template, section
 * count, texture, ensemble and instrument settings.
 */
#include "processor/RecipeSummary.h"

#include "form/FormTemplates.h"
#include "form/Style.h"
#include "model/libbase/Texts.h"
#include "model/libbase/Utf8Text.h"

namespace
{
// Any negative value means automatic and anything from 2 up reads as tutti, so every int gets a
// text. Each text brings its own leading separator.
const char* textureText (int texture)
{
    if (texture < 0)
        return " · textura auto";
    if (texture == 0)
        return " · aire";
    if (texture == 1)
        return " · equilibrada";
    return " · tutti";
}
} // namespace

juce::String recipeSummary (const Recipe& r)
{
    const auto templateName = templateForStyleAt (juce::jlimit (0, styleCount - 1, r.style), r.structure).name;
    const auto sections = (int) r.form.sections.size();

    juce::String out = utf8Text (styleName (r.style));
    out << trString (" · ") << trString (templateName);
    // Only a count of exactly 1 takes the singular; 0 and 3 both take the plural.
    out << trString (" · ") << juce::String (sections) << trString (sections == 1 ? " sección" : " secciones");
    out << trString (textureText (r.texture));
    out << trString (r.full ? " · orquesta completa" : " · conjunto del género");
    out << trString (r.autoInstr ? " · instrumentos auto" : " · instrumentos fijos");
    out << trString (" · ") << juce::String (r.fixedInstruments) << trString (" instrumentos fijados");
    return out;
}
