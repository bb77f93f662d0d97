/*
 * Turns the size of the view into positions for its widgets, supplies the help text and draws the
 * row backgrounds. Space is cut from the bottom edge upwards, and what is left goes to the
 * scrolling table. Rows are laid out last because their columns depend on the viewport's width,
 * and that pass leaves one rectangle per row for painting. Headers and rows get their columns from
 * the same function with slightly different widths and offsets, which have to be changed together.
 */
#include "editor/StructureView.h"

#include "model/libbase/Texts.h"

#include <algorithm>

namespace
{
// A null entry stands for a blank line. Each text goes to trString on its own, with its
// indentation and line end, so changing a space here changes the string handed over for
// translation.
constexpr const char* helpLines[] = {
    "QUÉ ES ESTA PESTAÑA\n",
    nullptr,
    "La obra se divide en secciones. Cada sección decide cuánto dura, qué\n",
    "tempo y compás lleva, en qué tonalidad va, cuánto suena y si hay\n",
    "algún instrumento responsable. La orquestación se construye sobre\n",
    "este esqueleto: no es un adorno posterior.\n",
    nullptr,
    "LAS COLUMNAS\n",
    "  Sección       Cómo se llama. Doble clic para cambiarlo. Solo es\n",
    "                informativo: sale en el informe y en el mapa de la DAW.\n",
    "  Compases      De 1 a 64, con - y +. Cambia la duración real y\n",
    "                desplaza el inicio de las secciones siguientes.\n",
    "  Compás        2/4 a 12/8, o auto para seguir el compás de la obra.\n",
    "                La melodía se reagrupa con esa métrica compás a\n",
    "                compás: un 7/8 suena agrupado en siete, no estirado.\n",
    "  Tempo         Pulsos por minuto, o auto. En auto se dibuja un arco:\n",
    "                arranca en el tempo del género, crece y vuelve para la\n",
    "                sección final, como un ritardando.\n",
    "  Tonalidad     La de la sección: la de la obra movida por el\n",
    "                transporte. Se elige el modo: el de la obra, el\n",
    "                paralelo (mayor o menor) o auto, que pone en el\n",
    "                paralelo la sección de contraste.\n",
    "  Nivel         Cuántas familias entran: calma (cuerdas graves y\n",
    "                guía), base (añade maderas) o tutti (metales y\n",
    "                percusión). Son entradas y salidas reales de partes,\n",
    "                no un simple cambio de volumen.\n",
    "  Dinámica      pp a ff, o auto, que sigue el arco de la forma.\n",
    "  Transp.       Semitonos sobre la tonalidad de la obra, de -12 a +12.\n",
    "                Al exportar, el cambio de armadura se escribe en el\n",
    "                MIDI en el tick exacto donde empieza la sección.\n",
    "  Solista       Un solo instrumento en la sección, con la guía\n",
    "                siempre presente. tutti para ninguno.\n",
    "  ↑ ↓ ⧉ ✕       Mover, duplicar y eliminar. Siempre queda una sección.\n",
    nullptr,
    "LOS ACORDES\n",
    "  Debajo de cada sección, los acordes que suenan en ella en la\n",
    "  última obra orquestada, en orden. Si cambias la estructura, se\n",
    "  ven otra vez al pulsar «Aplicar y orquestar».\n",
    nullptr,
    "CÓMO SE USA\n",
    "  1. Edita las secciones aquí y pulsa «Aplicar y orquestar».\n",
    "  2. La generación usa exactamente tus compases, tus tempos y tus\n",
    "     armaduras: no se reescalan al objetivo de duración del género.\n",
    "  3. «Volver a la forma predefinida» descarta los cambios y recupera\n",
    "     la estructura que corresponde al género elegido.\n",
    nullptr,
    "DESHACER\n",
    "  Todo lo que tocas aquí se puede deshacer, no solo generar. El\n",
    "  botón de la cabecera dice qué va a deshacer: «Deshacer:\n",
    "  compás», «Deshacer: compases». Guarda hasta 16 pasos, y\n",
    "  los gestos seguidos del mismo tipo se agrupan: alargar una\n",
    "  sección con «+» veinte veces es un solo paso.\n",
};

void place (juce::Component& c, int x, int y, int width, int height)
{
    c.setBounds (x, y, std::max (width, 0), std::max (height, 0));
}

void place (juce::Component& c, const ColumnSpan& span, int offset, int y, int height)
{
    place (c, offset + span.start, y, span.width(), height);
}
} // namespace

juce::String StructureView::helpText()
{
    juce::String text;
    for (const char* line : helpLines)
        text << (line != nullptr ? trString (line) : juce::String ("\n"));
    return text;
}

// Each cut is limited to the space still there, so a tiny window yields empty rectangles. The call
// to layoutRows comes last because it reads the viewport width set here.
void StructureView::resized()
{
    auto area = juce::Rectangle<int> (8, 6, std::max (getWidth() - 16, 0), std::max (getHeight() - 12, 0));

    auto buttonRow = area.removeFromBottom (std::min (30, area.getHeight()));
    const auto takeGap = [] (juce::Rectangle<int>& row, int gap)
    { row.removeFromLeft (std::min (gap, row.getWidth())); };
    // Shares of the row, but in a narrow window the three right buttons keep
    // the room their longest text needs and the first one gives it up.
    const int full = buttonRow.getWidth();
    // With a row of 1000 the shares are 320 for applying, 323 for reverting, 158 for adding and
    // 181 for help, plus three gaps of 6. With a row of 500 the minimums take over: 178, 98 and
    // 98, and 108 remain for applying.
    const int rest = std::max (full - (int) (0.32 * full) - 6, 0);
    const int revertWidth = std::max ((int) (0.48 * rest), 178);
    const int addWidth = std::max ((int) (0.46 * std::max (rest - revertWidth - 6, 0)), 98);
    const int helpWidth = std::max (rest - revertWidth - addWidth - 12, 98);
    const int applyWidth = std::max (full - revertWidth - addWidth - helpWidth - 18, 0);
    applyButton.setBounds (buttonRow.removeFromLeft (std::min (applyWidth, buttonRow.getWidth())));
    takeGap (buttonRow, 6);
    revertButton.setBounds (buttonRow.removeFromLeft (std::min (revertWidth, buttonRow.getWidth())));
    takeGap (buttonRow, 6);
    addButton.setBounds (buttonRow.removeFromLeft (std::min (addWidth, buttonRow.getWidth())));
    takeGap (buttonRow, 6);
    helpButton.setBounds (buttonRow);
    area.removeFromBottom (std::min (4, area.getHeight()));

    helpGroup.setVisible (helpShown);
    helpEditor.setVisible (helpShown);
    if (helpShown)
    {
        // Help gets at most half of the height still free: with 300 left it takes 150, and from
        // 440 on it stays at 220.
        auto group = area.removeFromBottom (std::min (area.getHeight() / 2, 220));
        helpGroup.setBounds (group);
        place (helpEditor, group.getX() + 10, group.getY() + 24, group.getWidth() - 20, group.getHeight() - 32);
        area.removeFromBottom (std::min (4, area.getHeight()));
    }

    summaryLabel.setBounds (area.removeFromBottom (std::min (area.getHeight(), 20)));
    area.removeFromBottom (std::min (4, area.getHeight()));

    sectionsGroup.setBounds (area);
    auto content = juce::Rectangle<int> (area.getX() + 10, area.getY() + 24, std::max (area.getWidth() - 20, 0),
                                         std::max (area.getHeight() - 32, 0));
    const auto strip = content.removeFromTop (std::min (content.getHeight(), 18));
    content.removeFromTop (std::min (2, content.getHeight()));
    viewport.setBounds (content);

    const int vw = viewport.getWidth();
    const int t = viewport.getScrollBarThickness();
    // The headers start 2 pixels further left than the row content and get 2 pixels more width, so
    // columns measured from the right edge coincide. With a row width of 1000 the bars column
    // starts at 12 + 100 in a row and at 10 + 102 in the header.
    const auto columns = tableColumns (std::max (vw - t - 22, 0));
    // Same order as the header texts set in the constructor; the button column has no header.
    const ColumnSpan* spans[] = { &columns.name,     &columns.bars,          &columns.metre,
                                  &columns.tempo,    &columns.key,           &columns.level,
                                  &columns.dynamics, &columns.transposition, &columns.solo };
    for (size_t i = 0; i < headers.size(); ++i)
    {
        const int x = std::min (10 + spans[i]->start, vw);
        const int right = std::min (10 + spans[i]->end, vw);
        place (headers[i], strip.getX() + x, strip.getY(), right - x, strip.getHeight());
        bool visible = true;
        // From the level column on, headers belong to the one-line layout; with two lines the
        // captions inside the row take over.
        if (i <= 1)
            visible = spans[i]->width() > 0;
        else if (i >= 5)
            visible = columns.oneLine && spans[i]->width() > 0;
        headers[i].setVisible (visible);
    }
    layoutRows();
}

// Positions are relative to the scrolled list. This has to run again after rows are added or
// removed or the viewport changes width, because the bands and the list's height are computed here
// too.
void StructureView::layoutRows()
{
    const int vw = viewport.getWidth();
    const int t = viewport.getScrollBarThickness();
    // The scroll bar's width is set aside even while the bar is hidden, so the columns do not jump
    // when it appears.
    const int a = std::max (vw - t - 24, 0);
    const auto c = tableColumns (a);
    const int bandWidth = vw - t - 2;
    lista.bands.clear();
    int y = 0;
    for (auto& row : rows)
    {
        auto& r = *row;
        place (r.name, c.name, 12, y + 5, 26);
        // Minus and plus each take a quarter of the column but at least 20 pixels: a column of 92
        // gives 23, 46, 23, and one of 55 gives 20, 15, 20.
        const int k = std::min (std::max (c.bars.width() / 4, 20), c.bars.width());
        place (r.minus, 12 + c.bars.start, y + 7, k, 22);
        place (r.plus, 12 + c.bars.end - k, y + 7, k, 22);
        place (r.bars, 12 + c.bars.start + k, y + 5, c.bars.width() - 2 * k, 26);
        place (r.metre, c.metre, 12, y + 5, 26);
        place (r.tempo, c.tempo, 12, y + 5, 26);
        place (r.key, c.key, 12, y + 5, 26);
        // Four buttons share the column, each with a gap of 2 after it, and the last one absorbs
        // the remainder of the division: a width of 90 gives 20, 20, 20 and 22. Below 3 pixels per
        // quarter the first three collapse to zero.
        const int q = c.buttons.width() / 4;
        const int small = q < 3 ? 0 : q - 2;
        place (r.up, 13 + c.buttons.start, y + 7, small, 22);
        place (r.down, 13 + c.buttons.start + q, y + 7, small, 22);
        place (r.duplicate, 13 + c.buttons.start + 2 * q, y + 7, small, 22);
        place (r.remove, 13 + c.buttons.start + 3 * q, y + 7, c.buttons.width() - 3 * q - 2, 22);
        const int line2 = c.oneLine ? y + 5 : y + 35;
        place (r.level, c.level, 12, line2, 26);
        place (r.dynamics, c.dynamics, 12, line2, 26);
        place (r.transposition, c.transposition, 12, line2, 26);
        place (r.solo, c.solo, 12, line2, 26);
        const std::pair<juce::Label*, const ColumnSpan*> captions[] = { { &r.levelCaption, &c.levelCaption },
                                                                        { &r.dynamicsCaption, &c.dynamicsCaption },
                                                                        { &r.transpositionCaption,
                                                                          &c.transpositionCaption },
                                                                        { &r.soloCaption, &c.soloCaption } };
        for (const auto& [label, span] : captions)
        {
            label->setVisible (!c.oneLine);
            place (*label, *span, 12, y + 35, 26);
        }
        place (r.chords, 12, c.oneLine ? y + 34 : y + 64, a, 20);
        const int bandHeight = c.oneLine ? 59 : 89;
        lista.bands.emplace_back (0, y, std::max (bandWidth, 0), bandHeight);
        y += c.oneLine ? 65 : 95;
    }
    // Drops the gap after the last row: two one-line rows give 130 - 6 = 124. With no rows the
    // height is zero.
    lista.setSize (std::max (bandWidth, 0), std::max (y - 6, 0));
    // The bands may have changed while the size stayed the same, and then setSize alone would not
    // repaint.
    lista.repaint();
}

// Draws from the bands alone, so layoutRows must have run since the last change of rows. The order
// of the bands sets the alternating colours.
void StructureView::Lista::paint (juce::Graphics& g)
{
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto band = bands[i].toFloat();
        g.setColour (juce::Colour (i % 2 == 0 ? 0xFF1C202B : 0xFF191C26));
        g.fillRoundedRectangle (band, 5.0f);
        g.setColour (juce::Colour (0xFF3A3424));
        g.drawRoundedRectangle (band.getX() + 0.5f, band.getY() + 0.5f, std::max (band.getWidth() - 1.0f, 0.0f),
                                std::max (band.getHeight() - 1.0f, 0.0f), 5.0f, 1.0f);
        g.setColour (juce::Colour (0xFFC9A227));
        g.fillRoundedRectangle (band.getX(), band.getY() + 6.0f, 3.0f, std::max (band.getHeight() - 12.0f, 0.0f), 1.5f);
    }
}
