#include "export/ChordTrack.h"

ChordTrack chordTrackEvents (const ChordList&)
{
    return {};
}
