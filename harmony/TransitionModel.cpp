/*
 * Rates how well one chord follows another, as the natural logarithm of a weight, so that scores
 * can be added up. The tests run from the special to the general and the first match returns, so
 * their order decides the result: applied chords, then chromatic and diminished ones, then the
 * minor table or the borrowed and major ones. The members family, style and development pick
 * tables and exceptions, so they have to be set before the call.
 */
#include "harmony/TransitionModel.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rows are the degree left, columns the degree entered, and each row adds up to 1. Used for the
// families other than 0.
constexpr double majorA[7][7] = {
    { 0.05, 0.15, 0.05, 0.25, 0.3, 0.15, 0.05 }, { 0.02, 0.03, 0, 0.05, 0.75, 0.05, 0.1 },
    { 0.05, 0.05, 0.02, 0.4, 0.05, 0.43, 0 },    { 0.2, 0.15, 0, 0.05, 0.5, 0.05, 0.05 },
    { 0.7, 0, 0.02, 0.03, 0.07, 0.15, 0.03 },    { 0.05, 0.35, 0.05, 0.35, 0.15, 0.03, 0.02 },
    { 0.85, 0, 0.05, 0, 0.05, 0.05, 0 },
};

constexpr double majorB[7][7] = {
    { 0.05, 0.07, 0.05, 0.29, 0.34, 0.15, 0.05 }, { 0.02, 0.03, 0, 0.05, 0.75, 0.05, 0.1 },
    { 0.05, 0.05, 0.02, 0.2, 0.13, 0.55, 0 },     { 0.2, 0.15, 0, 0.05, 0.5, 0.05, 0.05 },
    { 0.7, 0, 0.02, 0.03, 0.07, 0.15, 0.03 },     { 0.05, 0.35, 0.05, 0.2, 0.3, 0.03, 0.02 },
    { 0.85, 0, 0.05, 0, 0.05, 0.05, 0 },
};

constexpr double minorTable[8][8] = {
    { 0.05, 0.05, 0.15, 0.2, 0.2, 0.2, 0.1, 0.05 },
    { 0, 0, 0, 0.05, 0.9, 0, 0, 0.05 },
    { 0.1, 0, 0, 0.25, 0.1, 0.3, 0.2, 0.05 },
    { 0.15, 0.1, 0.05, 0, 0.5, 0.05, 0.1, 0.05 },
    { 0.75, 0, 0, 0, 0.05, 0.2, 0, 0 },
    { 0.1, 0.2, 0.05, 0.25, 0.25, 0, 0.15, 0 },
    { 0.3, 0, 0.5, 0.05, 0, 0.1, 0, 0.05 },
    { 0.15, 0, 0.05, 0.25, 0, 0.4, 0.15, 0 },
};

constexpr double borrowedTable[2][10] = {
    { 0.15, 0.01, 0, 0.2, 0.35, 0, 0.02, 0, 0.02, 0.25 },
    { 0.1, 0, 0, 0.25, 0.05, 0.02, 0, 0.3, 0, 0.25 },
};

// The floor of 0.004 turns a zero table entry into about -5.5 rather than minus infinity, so such
// a move is costly but not ruled out.
double lg (double p)
{
    return std::log (std::max (p, 0.004));
}

bool diminishedSeventh (const Candidato& c)
{
    return c.fifthInterval == 6 && c.seventhInterval == 9;
}

bool inRange (int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v < hi;
}
} // namespace

double TransitionModel::operator() (const Candidato& A, const Candidato& B, const CandidateList& fromList,
                                    const CandidateList& toList, bool minor) const
{
    if (A.kind == 2)
    {
        if (A.target < 0 || A.target >= (int32_t) fromList.size())
            return std::log (0.01);
        const auto& T = fromList[(size_t) A.target];
        // Tested before the mode check below, so a chain of dominants still gets 0.6 when the
        // target is minor and B is major.
        if (B.kind == 2 && B.dominant && A.dominant && T.root == B.root &&
            (family == 1 || (family == 0 && development)))
            return std::log (0.6);
        if (T.root != B.root)
            return std::log (0.01);
        return T.minor == B.minor ? std::log (0.9) : std::log (0.01);
    }
    if (A.kind == 3 || A.degree < 0)
        return std::log (0.3);
    if (B.kind == 2)
    {
        if (family >= 1 && family <= 3 && A.minor && B.dominant && B.root == (A.root + 5) % 12)
            return std::log (0.7);
        // The dominant a semitone below stands in for the one a fifth below: from a minor chord on
        // 2, root 1 instead of 7.
        if (family == 3 && A.minor && B.dominant && B.root == (A.root + 11) % 12)
            return std::log (0.5);
        if (B.target < 0 || B.target >= (int32_t) toList.size())
            return std::log (0.01);
        // Scores the move as if it went straight to B's target, times 0.6: in major, degree 0 to a
        // chord applied to a plain degree 4 in family 1 gives 0.6 × 0.3 = 0.18.
        return std::log (0.6) + (*this) (A, toList[(size_t) B.target], fromList, toList, minor);
    }
    if (B.kind == 3 || B.degree < 0)
        return std::log (0.3);

    const int32_t d = A.degree, e = B.degree;
    if (A.augmentedSixth)
        return lg ((e == 0 || (e == 4 && !B.minor)) ? 0.9 : 0.01);
    if (A.neapolitan)
    {
        if (e == 4 && !B.minor)
            return lg (0.75);
        if (diminishedSeventh (B))
            return lg (0.15);
        return lg (e == 0 ? 0.08 : 0.01);
    }
    if (B.neapolitan && (d == 0 || d == 3 || d == 5))
        return std::log (0.4);
    if (A.flatTwo)
    {
        const bool plainMajor = !B.minor && B.kind == 0;
        if (e == 0 && plainMajor)
            return lg (0.6);
        if (e == 4 && plainMajor)
            return lg (0.35);
        return lg (0.004);
    }
    if (B.augmentedSixth)
        return lg ((d == 0 || d == 1 || d == 3 || d == 5) ? 0.6 : 0.1);
    if (A.fifthInterval == 6)
    {
        if (A.seventhInterval == 9)
            return lg (e == 0 ? 0.85 : e == 4 ? 0.1 : 0.01);
        if (A.seventhInterval < 0 && d == 4)
            return lg (e == 0 ? 0.8 : e == 4 ? 0.1 : 0.02);
        if (d == 1 && (A.seventhInterval < 0 || A.seventhInterval == 10))
            return lg (e == 4 ? 0.8 : e == 0 ? 0.08 : 0.03);
    }
    if (minor)
    {
        if (d >= 8 || e >= 8)
            return std::log (0.05);
        // These two tests trade the table's values for degree 6: 0.3 instead of 0.5 to degree 2,
        // and 0.5 instead of 0.3 to degree 0.
        if (d == 6 && (family == 2 || family == 4) && e == 2)
            return lg (0.3);
        if (d == 6 && (family == 2 || family == 4) && e == 0)
            return lg (0.5);
        if (!inRange (d, 0, 8) || !inRange (e, 0, 8))
            return std::log (0.05);
        return lg (minorTable[d][e]);
    }
    // Column of borrowedTable: 0 to 6 are plain degrees, and 7 to 9 are the three special cases
    // set here. It matters only when A is borrowed; otherwise the degree e is used.
    int32_t g = e;
    if (B.borrowedRole == 0)
        g = 7;
    else if (B.borrowedRole == 1)
        g = 8;
    else if (e == 6 && B.kind == 1)
        g = 9;
    if (A.borrowedRole >= 0 && A.borrowedRole <= 1 && inRange (g, 0, 10))
        return lg (borrowedTable[A.borrowedRole][g]);
    if (d >= 7 || e >= 7 || d < 0 || e < 0)
        return std::log (0.05);
    if (d == 4 && e == 3 && family == 4)
        return std::log (0.12);
    if (d == 4 && e == 5 && style == 16)
        return std::log (0.18);
    // Plain chords in family 0 drop to 0.01 here, where majorB would give 0.05.
    if (family == 0 && A.kind == 0 && B.kind == 0 && ((d == 1 && (e == 3 || e == 5)) || (d == 3 && e == 5)))
        return std::log (0.01);
    return lg (family == 0 ? majorB[d][e] : majorA[d][e]);
}
