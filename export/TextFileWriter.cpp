/*
 * Builds the converted text in memory, adding a CR only where an LF has none before it, then hands
 * it over in one write.
 */
#include "export/TextFileWriter.h"

#include "model/ReplaceFile.h"

bool writeCrLfTextFile (const juce::File& file, const std::string& text)
{
    std::string out;
    out.reserve (text.size() + text.size() / 16 + 16);
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return writeFileReplacing (file, reinterpret_cast<const uint8_t*> (out.data()), out.size());
}
