#pragma once

#include "harmony/Chord.h"
#include "model/Note.h"

#include <vector>

// Three accompanying voices of one chord, bass < middle < top (MIDI notes).
struct Voicing
{
    int bass = 48;
    int middle = 55;
    int top = 64;

    bool operator== (const Voicing&) const = default;
};

struct VoicingCandidate
{
    Voicing voicing;
    double cost = 0.0;
};

// Pitch classes of a chord's tones as the voicing counts them.
struct ChordTones
{
    int root = 0;
    int third = 4;
    int fifth = 7;
    int seventh = 11;
    bool hasSeventh = false;
    int added = 2;
    bool hasAdded = false;
    int thirteenth = -1;
};

// Candidates kept per chord; bounds the path search to 48 × 48 moves a chord.
constexpr int maxVoicingCandidates = 48;

ChordTones chordTones (const Chord& chord);

// Roughness of two notes from their distance on the ERB-number scale: up to 40
// below one ERB, nothing at or beyond it.
double erbRoughness (int low, int high);

// Voice a moves a1 → a2 and voice b moves b1 → b2 in unisons, fifths or
// octaves (compounds included); a held or absent note never counts.
bool isParallelPerfect (int a1, int a2, int b1, int b2);

// The cost of one voicing on its own, as voicingCandidates scores it.
double voicingCost (const Chord& chord, const Voicing& voicing, int melodyPitch, bool lightInversions, int key);

// The cheapest voicings of one chord on their own, cheapest first (stable).
// melodyPitch and key are −1 when unknown.
std::vector<VoicingCandidate> voicingCandidates (const Chord& chord, int melodyPitch, bool inversions, bool edge,
                                                 bool lightInversions, int key);

// Cost of moving from one voicing to the next, with the melody as a fourth voice.
double transitionCost (const Chord& prevChord, const Voicing& prevVoicing, int prevMelody, const Chord& chord,
                       const Voicing& voicing, int melody, bool lightInversions, bool haveKeys, int key);

// One voicing per chord, in chord order: the cheapest path through every
// chord's candidates. chordKeys holds the tonic at each chord (may be short).
std::vector<Voicing> voiceChords (const ChordList& chords, const NoteList& melodyNotes, bool inversions,
                                  bool lightInversions, const std::vector<int>& chordKeys, bool cadenceRules);
