// The fuzz corpus of the data-set readers, replayed through the same entry as the
// libFuzzer target: every input once read (or refused) without a broken rule.

#include <gtest/gtest.h>

#include "tests/references/fuzz/calib_data_set_fuzz_entry.h"
#include "tests/references/fuzz_corpus_replay.h"

namespace {

TEST(CalibFuzzCorpus, EveryInputIsReadOrRefusedCleanly)
{
    reftest::ReplayFuzzCorpus(KELT_CALIB_FUZZ_CORPUS, CalibDataSetFuzzOne);
}

}  // namespace
