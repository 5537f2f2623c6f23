// The fuzz corpus of the reference file readers, replayed through the same entry
// as the libFuzzer target: every input read (or refused) without a broken rule.

#include <gtest/gtest.h>

#include "tests/references/fuzz/reference_files_fuzz_entry.h"
#include "tests/references/fuzz_corpus_replay.h"

namespace {

TEST(ReferenceFuzzCorpus, EveryInputIsReadOrRefusedCleanly)
{
    reftest::ReplayFuzzCorpus(KELT_REFERENCE_FUZZ_CORPUS, ReferenceFilesFuzzOne);
}

}  // namespace
