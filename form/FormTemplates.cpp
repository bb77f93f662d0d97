/*
 * Holds the tables of ready-made forms and the names each style offers, and joins the two. A
 * style's list holds names only; templatesForStyle looks each one up, first among the classic
 * forms and then among the further ones, and returns full plans in the order of the names. A
 * position in that list is the index the other functions take or return, so the order of the names
 * matters as much as their choice. The classic table has an order of its own, shared with the
 * style durations and with stored classic indices. The tables are built anew on each call, so a
 * caller may alter what it gets.
 */
#include "form/FormTemplates.h"

#include <algorithm>
#include <array>

namespace
{
// Written in the order bars / keyOffset / level / modeChange.
Section sec (const char* name, int32_t bars, int32_t keyOffset, int32_t level, int32_t modeChange)
{
    // makeSection takes the level before the key offset, the reverse of the tables. Both are
    // int32_t, so a swap would compile unnoticed: sec ("B", 8, 7, 1, 0) has to become makeSection
    // ("B", 8, 1, 7), a section at key offset 7 and level 1.
    auto s = makeSection (name, bars, level, keyOffset);
    // makeSection has no parameter for this. Solo part, dynamics, tempo, metre and phrase lengths
    // are not set by the tables and keep the Section defaults.
    s.modeChange = modeChange;
    return s;
}

FormPlan withClimax (FormPlan plan, double climax)
{
    // The plan is the function's own copy, so it can be changed in place. A template not wrapped
    // in this call keeps the default climaxPosition of -1.0.
    plan.climaxPosition = climax;
    return plan;
}

// Durations a style list gives the classic templates, by classic index.
constexpr std::array<double, 8> classicStyleSeconds{ 75.0, 480.0, 300.0, 240.0, 210.0, 180.0, 300.0, 180.0 };

// The number closing each entry is its nominal duration in seconds, which a style list passes on
// unchanged. In these tables modeChange 2 stands only beside key offset 9: nine semitones above a
// major tonic, taken in the parallel minor, is the relative minor, as A minor is to C major. A
// change to one of the two values needs a look at the other.
std::vector<FormPlan> furtherFormTemplates()
{
    // The order of the entries is free, since they are found by name only. The number at the end
    // of a name is plain text that no code here reads; the real length is the sum of the sections'
    // bars. A form need not end at key offset 0: "Marcha de concierto 76" closes with its Trio at
    // offset 5.
    return {
        makeFormTemplate ("Arco ABCBA 40",
                          { sec ("A", 8, 0, 0, 0), sec ("B", 8, 0, 1, 0), sec ("C", 8, 0, 2, 0), sec ("B", 8, 0, 1, 0),
                            sec ("A", 8, 0, 0, 0) },
                          210),
        makeFormTemplate ("Binaria AB 32",
                          { sec ("A", 16, 0, 1, 0), sec ("B", 8, 7, 1, 0), sec ("Vuelta a la tonica", 8, 0, 1, 0) },
                          100),
        makeFormTemplate ("Cancion AABA 40",
                          { sec ("Intro", 4, 0, 1, 0), sec ("A", 8, 0, 1, 0), sec ("A", 8, 0, 1, 0),
                            sec ("B", 8, 5, 1, 0), sec ("A", 8, 0, 2, 0), sec ("Outro", 4, 0, 1, 0) },
                          130),
        makeFormTemplate ("Cancion estrofa-estribillo 72",
                          { sec ("Intro", 4, 0, 1, 0), sec ("Estrofa", 16, 0, 1, 0), sec ("Estribillo", 8, 0, 2, 0),
                            sec ("Estrofa", 16, 0, 1, 0), sec ("Estribillo", 8, 0, 2, 0), sec ("Puente", 8, 0, 1, 0),
                            sec ("Estribillo", 8, 0, 2, 0), sec ("Outro", 4, 0, 1, 0) },
                          200),
        makeFormTemplate ("Cancion estrofica 56",
                          { sec ("Intro", 4, 0, 0, 0), sec ("Estrofa", 8, 0, 1, 0), sec ("Estribillo", 8, 0, 1, 0),
                            sec ("Estrofa", 8, 0, 1, 0), sec ("Estribillo", 8, 0, 2, 0), sec ("Estrofa", 8, 0, 1, 0),
                            sec ("Estribillo", 8, 0, 2, 0), sec ("Outro", 4, 0, 0, 0) },
                          170),
        // Its sections add up to 72 bars although the name says 80.
        makeFormTemplate ("Cancion pop 80",
                          { sec ("Intro", 4, 0, 0, 0), sec ("Estrofa", 8, 0, 1, 0), sec ("Pre-estribillo", 4, 0, 1, 0),
                            sec ("Estribillo", 8, 0, 2, 0), sec ("Estrofa", 8, 0, 1, 0),
                            sec ("Pre-estribillo", 4, 0, 1, 0), sec ("Estribillo", 8, 0, 2, 0),
                            sec ("Puente", 8, 0, 0, 0), sec ("Estribillo", 8, 0, 2, 0), sec ("Estribillo", 8, 0, 2, 0),
                            sec ("Outro", 4, 0, 1, 0) },
                          200),
        withClimax (makeFormTemplate ("Concierto 80",
                                      { sec ("Ritornello", 8, 0, 2, 1), sec ("Expo A", 8, 0, 0, 1),
                                        sec ("Transicion", 4, 0, 1, 1), sec ("Expo B", 8, 7, 0, 1),
                                        sec ("Ritornello II", 4, 7, 2, 1), sec ("Desarrollo", 12, 9, 1, 2),
                                        sec ("Retransicion", 4, 0, 1, 1), sec ("Recap A", 8, 0, 1, 1),
                                        sec ("Transicion 2", 4, 0, 1, 1), sec ("Recap B", 8, 0, 0, 1),
                                        sec ("Cadenza", 4, 0, 0, 1), sec ("Ritornello", 8, 0, 2, 1) },
                                      270),
                    0.6),
        makeFormTemplate ("Coral en Barform 24",
                          { sec ("Stollen", 8, 0, 1, 0), sec ("Stollen", 8, 0, 1, 0), sec ("Abgesang", 8, 0, 1, 0) },
                          90),
        makeFormTemplate ("Cue de cine 48",
                          { sec ("Introduccion", 8, 0, 0, 0), sec ("A", 8, 0, 1, 0), sec ("B", 8, 8, 1, 0),
                            sec ("Construccion", 8, 0, 1, 0), sec ("Climax", 8, 0, 2, 0), sec ("Final", 8, 0, 1, 0) },
                          150),
        makeFormTemplate ("Groove funk 64",
                          { sec ("Intro", 4, 0, 1, 0), sec ("Groove", 16, 0, 1, 0), sec ("Break", 4, 0, 0, 0),
                            sec ("Groove", 16, 0, 2, 0), sec ("Puente", 8, 5, 1, 0), sec ("Groove", 12, 0, 2, 0),
                            sec ("Outro", 4, 0, 1, 0) },
                          170),
        makeFormTemplate ("Marcha de concierto 76",
                          { sec ("Introduccion", 4, 0, 2, 0), sec ("Primera melodia", 16, 0, 1, 0),
                            sec ("Segunda melodia", 16, 0, 1, 0), sec ("Trio", 16, 5, 0, 0),
                            sec ("Interludio", 8, 5, 2, 0), sec ("Trio", 16, 5, 2, 0) },
                          160),
        makeFormTemplate ("Minueto y trio 48",
                          { sec ("Minueto", 8, 0, 1, 0), sec ("Retransicion", 4, 0, 1, 0), sec ("Minueto", 4, 0, 1, 0),
                            sec ("Trio", 8, 5, 0, 0), sec ("Retransicion del trio", 4, 5, 0, 0),
                            sec ("Trio", 4, 5, 0, 0), sec ("Minueto", 8, 0, 1, 0), sec ("Retransicion", 4, 0, 1, 0),
                            sec ("Minueto", 4, 0, 1, 0) },
                          150),
        makeFormTemplate ("Poema sinfonico 72",
                          { sec ("Introduccion", 8, 0, 0, 0), sec ("A", 16, 0, 1, 0), sec ("B", 12, 3, 1, 0),
                            sec ("Desarrollo", 12, 5, 1, 0), sec ("Climax", 12, 0, 2, 0), sec ("A", 8, 0, 1, 0),
                            sec ("Coda", 4, 0, 0, 0) },
                          380),
        makeFormTemplate ("Rondo clasico 52",
                          { sec ("A", 8, 0, 1, 1), sec ("B", 8, 7, 0, 1), sec ("Retransicion", 4, 0, 1, 1),
                            sec ("A", 8, 0, 1, 1), sec ("C", 8, 5, 1, 1), sec ("Retransicion", 4, 0, 1, 1),
                            sec ("A", 8, 0, 2, 1), sec ("Coda", 4, 0, 2, 1) },
                          170),
        makeFormTemplate ("Rondo-sonata 80",
                          { sec ("A", 8, 0, 1, 1), sec ("Transicion", 4, 0, 1, 1), sec ("B", 8, 7, 0, 1),
                            sec ("Retransicion", 4, 0, 1, 1), sec ("A", 8, 0, 1, 1), sec ("Desarrollo", 12, 9, 2, 2),
                            sec ("Retransicion", 4, 0, 1, 1), sec ("A", 8, 0, 1, 1), sec ("Transicion 2", 4, 0, 1, 1),
                            sec ("B", 8, 0, 0, 1), sec ("A", 8, 0, 2, 1), sec ("Coda", 4, 0, 2, 1) },
                          250),
        makeFormTemplate ("Scherzo y trio 60",
                          { sec ("Scherzo", 8, 0, 1, 1), sec ("Scherzo B", 8, 7, 1, 1),
                            sec ("Retransicion", 4, 0, 1, 1), sec ("Scherzo", 8, 0, 1, 1), sec ("Trio", 16, 5, 0, 0),
                            sec ("Scherzo", 8, 0, 2, 1), sec ("Coda", 8, 0, 2, 1) },
                          140),
        makeFormTemplate ("Son montuno 60",
                          { sec ("Intro", 4, 0, 1, 0), sec ("Tema", 16, 0, 1, 0), sec ("Montuno", 16, 0, 2, 0),
                            sec ("Mambo", 8, 5, 2, 0), sec ("Montuno", 12, 0, 2, 0), sec ("Coda", 4, 0, 1, 0) },
                          180),
        withClimax (
            makeFormTemplate ("Sonata clasica 80",
                              { sec ("Expo A", 8, 0, 1, 1), sec ("Transicion", 4, 0, 1, 1), sec ("Expo B", 12, 7, 0, 1),
                                sec ("Cierre", 4, 7, 1, 1), sec ("Desarrollo", 8, 7, 1, 1),
                                sec ("Desarrollo II", 8, 9, 2, 2), sec ("Retransicion", 4, 0, 1, 1),
                                sec ("Recap A", 8, 0, 1, 1), sec ("Transicion 2", 4, 0, 1, 1),
                                sec ("Recap B", 12, 0, 0, 1), sec ("Cierre", 4, 0, 1, 1), sec ("Coda", 4, 0, 2, 1) },
                              260),
            0.57),
        makeFormTemplate ("Sonata lenta 52",
                          { sec ("Expo A", 8, 0, 0, 1), sec ("Transicion", 4, 0, 1, 1), sec ("Expo B", 8, 7, 0, 1),
                            sec ("Cierre", 4, 7, 1, 1), sec ("Retransicion", 4, 0, 0, 1), sec ("Recap A", 8, 0, 1, 1),
                            sec ("Transicion 2", 4, 0, 1, 1), sec ("Recap B", 8, 0, 0, 1), sec ("Coda", 4, 0, 0, 1) },
                          230),
        makeFormTemplate ("Sonata tipo 2 56",
                          { sec ("Expo A", 8, 0, 1, 1), sec ("Transicion", 4, 0, 1, 1), sec ("Expo B", 8, 7, 0, 1),
                            sec ("Cierre", 4, 7, 1, 1), sec ("Desarrollo", 12, 7, 2, 1),
                            sec ("Transicion 2", 4, 0, 1, 1), sec ("Recap B", 8, 0, 0, 1), sec ("Cierre", 4, 0, 1, 1),
                            sec ("Coda", 4, 0, 1, 1) },
                          190),
        makeFormTemplate ("Standard AABA 80",
                          { sec ("A", 8, 0, 1, 0), sec ("A", 8, 0, 1, 0), sec ("B", 8, 5, 1, 0), sec ("A", 8, 0, 1, 0),
                            sec ("Solos", 32, 0, 2, 0), sec ("B", 8, 5, 1, 0), sec ("A", 8, 0, 1, 0) },
                          210),
        makeFormTemplate ("Trailer en tres actos 48",
                          { sec ("Acto I", 12, 0, 0, 0), sec ("Acto II", 12, 0, 1, 0), sec ("Acto III", 16, 0, 2, 0),
                            sec ("Final", 8, 0, 2, 0) },
                          120),
    };
}

// Each name must match a template's name exactly, down to the apostrophe in ABA'. A name found in
// neither table raises no error: templatesForStyle leaves it out and those after it move up one
// index. The first name is also the style's fallback, because resolveTemplateIndex answers 0 when
// it finds nothing. Adding a name at the end keeps the existing indices, while inserting one
// shifts those behind it.
std::vector<const char*> styleTemplateNames (Style style)
{
    switch (style)
    {
    case 0:
        return { "Coral en Barform 24", "Miniatura ABA' 32", "Binaria AB 32" };
    case 1:
        // Same names as style 12, but with the second and third exchanged, so index 1 means the
        // minuet here and the rondo there. An index is therefore meaningful only together with its
        // style.
        return { "Sonata clasica 80", "Minueto y trio 48", "Rondo clasico 52", "Tema y variaciones 40",
                 "Sonata lenta 52",   "Miniatura ABA' 32", "Sonata 56",        "Rondo 48",
                 "Rondo-sonata 80",   "Concierto 80",      "Sonata tipo 2 56" };
    case 2:
        return { "Sonata clasica 80", "Poema sinfonico 72", "Tema y variaciones 40", "Sonata lenta 52", "Arco ABCBA 40",
                 "Miniatura ABA' 32", "Sonata 56" };
    case 3:
        return { "Tema y variaciones 40", "Arco ABCBA 40", "Poema sinfonico 72", "Miniatura ABA' 32" };
    case 4:
        return { "Crescendo epico 48", "Cue de cine 48", "Arco ABCBA 40", "Miniatura ABA' 32" };
    case 5:
        return { "Fuga 40", "Binaria AB 32", "Tema y variaciones 40" };
    case 6:
        // Differs from style 12 in the fourth place only, which holds the binary form instead of
        // the variations.
        return { "Sonata clasica 80", "Rondo clasico 52",  "Minueto y trio 48", "Binaria AB 32",
                 "Sonata lenta 52",   "Miniatura ABA' 32", "Sonata 56",         "Rondo 48",
                 "Rondo-sonata 80",   "Concierto 80",      "Sonata tipo 2 56" };
    case 7:
        return { "Aditiva minimalista 48", "Arco ABCBA 40", "Crescendo epico 48" };
    case 8:
        return { "Crescendo epico 48", "Trailer en tres actos 48", "Cue de cine 48" };
    case 9:
        return { "Marcha de concierto 76", "Miniatura ABA' 32" };
    case 10:
        return { "Miniatura ABA' 32", "Arco ABCBA 40", "Binaria AB 32" };
    case 11:
        return { "Scherzo y trio 60", "Rondo clasico 52", "Miniatura ABA' 32", "Rondo 48" };
    case 12:
        return { "Sonata clasica 80", "Rondo clasico 52",  "Minueto y trio 48", "Tema y variaciones 40",
                 "Sonata lenta 52",   "Miniatura ABA' 32", "Sonata 56",         "Rondo 48",
                 "Rondo-sonata 80",   "Concierto 80",      "Sonata tipo 2 56" };
    case 13:
        // The ten names are those of style 12 without "Concierto 80", in another order, so the
        // lists cannot be merged without changing indices.
        return { "Sonata clasica 80", "Minueto y trio 48", "Tema y variaciones 40",
                 "Rondo clasico 52",  "Sonata lenta 52",   "Miniatura ABA' 32",
                 "Sonata 56",         "Rondo 48",          "Rondo-sonata 80",
                 "Sonata tipo 2 56" };
    case 14:
        return { "Miniatura ABA' 32", "Binaria AB 32", "Tema y variaciones 40" };
    case 15:
        return { "Cancion estrofa-estribillo 72", "Cancion AABA 40", "Crescendo epico 48" };
    case 16:
        return { "Cancion pop 80", "Cancion estrofa-estribillo 72", "Cancion AABA 40" };
    case 17:
        return { "Standard AABA 80", "Blues de 12 compases 72", "Cancion AABA 40" };
    case 18:
        // With the blues first, an unknown stored name in this style resolves to the blues form,
        // and isBluesForm is true for it by its name.
        return { "Blues de 12 compases 72", "Cancion estrofa-estribillo 72" };
    case 19:
        return { "Cancion estrofica 56", "Cancion estrofa-estribillo 72", "Miniatura ABA' 32" };
    case 20:
        return { "Groove funk 64", "Cancion estrofa-estribillo 72", "Crescendo epico 48" };
    case 21:
        return { "Son montuno 60", "Cancion estrofa-estribillo 72", "Crescendo epico 48" };
    case 22:
        return { "Marcha de concierto 76", "Crescendo epico 48" };
    default:
        // Covers negative styles as well as those above 22. It must name an existing template,
        // because templateForStyleAt needs a list with at least one entry.
        return { "Miniatura ABA' 32" };
    }
}
} // namespace

// The position of an entry here is its classic index, used in two other places:
// classicStyleSeconds is read at the same position, and resolveTemplateIndex translates a stored
// index 0 to 7 through it. Reordering the entries would give forms the wrong durations and make
// stored indices point at other forms. An added entry needs its own duration before a style may
// name it.
std::vector<FormPlan> classicFormTemplates()
{
    // These forms all begin and end at key offset 0. Only the blues fixes modeChange to 1, the
    // piece's own scale; the others leave it automatic.
    return {
        makeFormTemplate (
            "Miniatura ABA' 32",
            { sec ("A", 8, 0, 1, 0), sec ("B", 8, 2, 1, 0), sec ("A'", 8, 0, 1, 0), sec ("Coda", 8, 0, 2, 0) }, 0),
        makeFormTemplate ("Sonata 56",
                          { sec ("Expo A", 8, 0, 1, 0), sec ("Expo B", 8, 7, 1, 0), sec ("Desarrollo", 8, 3, 1, 0),
                            sec ("Desarrollo II", 8, 5, 2, 0), sec ("Recap A", 8, 0, 1, 0), sec ("Coda", 8, 0, 2, 0),
                            sec ("Apoteosis", 8, 0, 2, 0) },
                          0),
        makeFormTemplate ("Rondo 48",
                          { sec ("A", 8, 0, 1, 0), sec ("B", 8, 2, 1, 0), sec ("A", 8, 0, 1, 0), sec ("C", 8, 5, 1, 0),
                            sec ("A", 8, 0, 1, 0), sec ("Coda", 8, 0, 2, 0) },
                          0),
        makeFormTemplate ("Tema y variaciones 40",
                          { sec ("Tema", 8, 0, 1, 0), sec ("V1", 8, 0, 1, 0), sec ("V2", 8, 0, 1, 0),
                            sec ("V3", 8, 0, 2, 0), sec ("Coda", 8, 0, 2, 0) },
                          0),
        makeFormTemplate ("Fuga 40",
                          { sec ("Exposicion", 16, 0, 1, 0), sec ("Episodio I", 8, 2, 1, 0),
                            sec ("Episodio II", 4, 5, 1, 0), sec ("Stretto", 8, 0, 2, 0), sec ("Coda", 4, 0, 2, 0) },
                          0),
        makeFormTemplate ("Crescendo epico 48",
                          { sec ("I", 8, 0, 0, 0), sec ("II", 8, 0, 0, 0), sec ("III", 8, 2, 1, 0),
                            sec ("IV", 8, 2, 1, 0), sec ("V", 8, 0, 2, 0), sec ("VI", 8, 0, 2, 0) },
                          0),
        makeFormTemplate ("Aditiva minimalista 48",
                          { sec ("Celula 1", 8, 0, 0, 0), sec ("Celula 2", 8, 0, 0, 0), sec ("Celula 3", 8, 0, 1, 0),
                            sec ("Celula 4", 8, 2, 1, 0), sec ("Tutti", 8, 0, 2, 0), sec ("Coda", 8, 0, 1, 0) },
                          0),
        makeFormTemplate ("Blues de 12 compases 72",
                          { sec ("Tema", 12, 0, 1, 1), sec ("Tema", 12, 0, 1, 1), sec ("Chorus 1", 12, 0, 1, 1),
                            sec ("Chorus 2", 12, 0, 2, 1), sec ("Tema", 12, 0, 2, 1), sec ("Coda", 12, 0, 1, 1) },
                          0),
    };
}

// Builds the style's list by looking up its names one after the other. The result has no gaps: its
// size is the number of names found, not the number listed.
std::vector<FormPlan> templatesForStyle (Style style)
{
    const auto classic = classicFormTemplates();
    const auto further = furtherFormTemplates();

    std::vector<FormPlan> list;
    // Each literal is turned into a std::string, so the comparison below is by content and not by
    // address.
    for (const std::string name : styleTemplateNames (style))
    {
        const auto sameName = [&name] (const FormPlan& p) { return p.name == name; };
        // The classic table is searched first, so a name present in both would give the classic
        // form.
        if (const auto c = std::find_if (classic.begin(), classic.end(), sameName); c != classic.end())
        {
            list.push_back (*c);
            // The classic entries carry 0 seconds, so the duration is filled in on the copy. The
            // iterator's distance from the start is the classic index: "Rondo 48" is at 2 and gets
            // 300 seconds, whichever style asks for it.
            list.back().nominalSeconds = classicStyleSeconds[(size_t) (c - classic.begin())];
        }
        else if (const auto f = std::find_if (further.begin(), further.end(), sameName); f != further.end())
        {
            // No duration to fill in: "Rondo clasico 52" keeps the 170 seconds of its own entry.
            list.push_back (*f);
        }
    }
    return list;
}

// Never reports a bad index but moves it to the nearer end of the list. Style 0 has three
// templates, so 7 gives the one at 2 and -1 the one at 0.
FormPlan templateForStyleAt (Style style, int32_t index)
{
    auto list = templatesForStyle (style);
    const auto last = (int32_t) list.size() - 1;
    // The lower bound is applied last, so the result is not negative. It is a valid position only
    // because each style, the default included, yields at least one template.
    const auto i = std::max (0, std::min (index, last));
    // An element of a vector is not moved on return by itself; without std::move the plan and its
    // sections would be copied. The list is discarded right after.
    return std::move (list[(size_t) i]);
}

// Builds the style's whole list for each search, so a caller with many names to look up does
// better to call templatesForStyle once. The index returned fits templateForStyleAt for the same
// style.
int32_t templateIndexByName (Style style, const std::string& name)
{
    const auto list = templatesForStyle (style);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return (int32_t) i;
    return -1;
}

// The name has priority because it identifies a form whatever the order of the lists. The classic
// index counts in the classic table and not in the style's list, so it has to go through a name to
// be translated.
int32_t resolveTemplateIndex (Style style, int32_t storedIndex, const std::string& storedName)
{
    // A name the style does not offer gives -1, which becomes 0. The stored index is not consulted
    // in that case, even if it is valid.
    if (!storedName.empty())
        return std::max (0, templateIndexByName (style, storedName));

    // The limit is the size of the classic table and guards the subscript below.
    if (storedIndex >= 0 && storedIndex < 8)
    {
        const auto classic = classicFormTemplates();
        // Example for style 1: stored index 2 is "Rondo 48", which stands at 7 in that style's
        // list, so 7 is returned. Style 0 does not offer that form, and the same stored index
        // gives 0.
        return std::max (0, templateIndexByName (style, classic[(size_t) storedIndex].name));
    }
    // Reached without a name and with an index outside 0 to 7.
    return 0;
}
