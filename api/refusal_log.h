#pragma once
// The log lines of refused client requests, folded so that no client can flood the
// log (which keeps only its newest lines) with them.
//
// The first refusal of a kind from a client is logged at once, as the Error line it
// brings. The refusals of that kind from that client in the second that follows
// are only counted; when that second is over one Error line gives their number:
// the first line's text followed by " (repeated %lu times)" (none when there was
// no repeat). The next refusal after that is logged at once again. A kind is what
// the caller names: the place that refused and the request refused there.
//
// One client gets at most kMaxLinesPerClient such first lines in a second, however
// many kinds it makes up (another request id each time, say): the refusals of new
// kinds beyond them are only counted, and when that client's second is over one
// Error line gives their number: "<n> more refusals of client <client> not logged".
//
// Thread-safe. The lines of seconds that are over are written by the next call of
// Refused or Flush, so the owner calls Flush regularly; the destructor writes those
// still due.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/error_raising.h"
#include "platform/clock.h"

namespace Halvik::KeltService::APIServer {

class cRefusalLog {
public:
    static constexpr uint32_t kFoldPeriodMs = 1000;
    static constexpr unsigned kMaxLinesPerClient = 10;

    explicit cRefusalLog(platform::Clock& clock);
    ~cRefusalLog();
    cRefusalLog(const cRefusalLog&) = delete;
    cRefusalLog& operator=(const cRefusalLog&) = delete;

    // A refusal of `kind` from `client` whose log line is `line`.
    void Refused(int64_t client, const std::string& kind, const std::string& line);
    // Writes the counts of the seconds that are over.
    void Flush();

    // The lines of a guarded method, as refusals of one kind from one client. The
    // kind is `place` (a text that outlives the sink), followed by the refused
    // request's id when one is given, or by "unknown" for kUnknownRequest. Its text
    // is made only when a line is logged, not for every request.
    class cSink : public IGuardLog {
    public:
        static constexpr int64_t kNoRequest = -2;
        static constexpr int64_t kUnknownRequest = -1;

        cSink(cRefusalLog& refusals, int64_t client, const char* place, int64_t request = kNoRequest)
            : m_Refusals(refusals), m_Client(client), m_Place(place), m_Request(request)
        {
        }
        void LogLine(const std::string& line) override;

    private:
        cRefusalLog& m_Refusals;
        int64_t m_Client;
        const char* m_Place;
        int64_t m_Request;
    };

private:
    struct sFold {
        uint32_t dwStart;  // tick count of the first refusal
        std::string sLine;
        unsigned long ulRepeats = 0;
    };
    using Key = std::pair<int64_t, std::string>;
    // The first lines of one client in the second from its first refusal.
    struct sBudget {
        uint32_t dwStart;
        unsigned lines = 0;
        unsigned long ulUnlogged = 0;
    };

    // Under m_Mutex: writes and forgets the folds and budgets whose second is over at `now`.
    void WriteOver(uint32_t now);

    platform::Clock& m_Clock;
    std::mutex m_Mutex;
    std::map<Key, sFold> m_Folds;
    std::map<int64_t, sBudget> m_Budgets;
};

}  // namespace Halvik::KeltService::APIServer
