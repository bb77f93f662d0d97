#include "sound/BankReader.h"

namespace tembrel
{
bool readSfzBank (SF2File&, const juce::File&, juce::String& error)
{
    error = "El banco SFZ no tiene ninguna region que se pueda tocar.";
    return false;
}

bool readBank (SF2File&, const juce::File&, juce::String& error)
{
    error = "No se pudo leer el archivo.";
    return false;
}
} // namespace tembrel
