// Writes the fuzz corpus: what simulated trackers of several kinds send while the
// stream script runs against them. Usage: trackerlink_fuzz_make_corpus <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/trackerlink/fuzz/corpus_trackers.h"
#include "tests/trackerlink/fuzz/stream_script.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: trackerlink_fuzz_make_corpus <folder>\n");
        return 2;
    }
    for (const trackerfuzz::sCorpusTracker& entry : trackerfuzz::CorpusTrackers()) {
        const auto stream = trackerfuzz::RecordTrackerStream(entry.config, entry.cut);
        std::ofstream out(std::string(argv[1]) + "/" + entry.name + ".bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        if (!out) return 1;
    }
    return 0;
}
