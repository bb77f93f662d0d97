/*
 * Names articulation codes, with "auto" for any code outside the table, and computes bar lengths.
 */
#include "model/Melody.h"

#include <algorithm>
#include <climits>

const char* articulationName (int code)
{
    static const char* const names[] = { "auto",    "normal",  "staccato",   "legato",
                                         "tremolo", "vibrato", "portamento", "marcato" };
    return code >= 0 && code < 8 ? names[code] : "auto";
}

int32_t melodyBarLength (const Melody& melody)
{
    // Values of zero or less fall back to 480 ticks and 4/4. In 6/8 a bar is 480 * 6 * 4 / 8 =
    // 1440 ticks.
    const int64_t ppq = melody.ppq > 0 ? melody.ppq : 480;
    const int64_t num = melody.timeNum > 0 ? melody.timeNum : 4;
    const int64_t den = melody.timeDen > 0 ? melody.timeDen : 4;
    const int64_t len = ppq * num * 4 / den;
    return (int32_t) std::max<int64_t> (1, std::min<int64_t> (len, INT32_MAX));
}
