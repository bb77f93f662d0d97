#pragma once

#include "form/LearnedStyle.h"
#include "model/Melody.h"
#include "orchestration/pipeline/MelodyHash.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace cantabel::test
{
// The melody generators lean on the user's learned habits: each test starts
// and ends with none learned and learning on.
class FreshLearnedStyle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetLearnedStyle();
        learnedStyle().enabled = true;
    }
    void TearDown() override { resetLearnedStyle(); }
};

// The project's melody hash of a bare note list, to pin a generator's output.
inline uint32_t notesHash (const NoteList& notes)
{
    Melody m;
    m.notes = notes;
    return (uint32_t) melodyHash (m);
}
} // namespace cantabel::test
