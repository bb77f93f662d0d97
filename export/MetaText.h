#pragma once

#include <string>

// UTF-8 to the single-byte text that DAWs show in track names and texts:
// Latin-1 as it is, the Windows typographic marks at their 0x80..0x9F
// places, music signs spelled out, anything else "?".
std::string toMetaText (const std::string& utf8);
