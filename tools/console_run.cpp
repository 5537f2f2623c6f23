/*
 * Runs one console session, from the options to the exit status. Two callbacks handed to
 * cConsoleClient feed the shared line printer, stripe cloud, message count and optional JSON
 * stream, while RunConsole takes the client through window creation, server search, registration,
 * one optional request and a timed wait, in that order. A failure up to and including the
 * registration returns 1 at once; a refused request or unregistration is reported on `err` and
 * leaves the status at 0. The stripe report comes after the wait, before the unregistration.
 */
#include "tools/console_run.h"

#include <fstream>

#include "api/client_type_token.h"
#include "api/messages/chunk_types.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"
#include "tools/console_client.h"
#include "tools/message_json.h"
#include "tools/message_lines.h"
#include "tools/stripe_cloud.h"

using namespace Halvik::KeltService::APIServer;

namespace {

std::string VersionText(uint32_t version)
{
    return platform::Format("%u.%u.%u.%u", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                            version & 0xFF);
}

// The registration payload of the options; false when the type's token cannot be made.
bool MakeRegistration(const sConsoleOptions& options, sClientRegistration& registration, std::ostream& err)
{
    // Reset first, because btToken is written only when a token or a client type was given.
    registration = {};
    registration.dwApiVersion = options.dwApiVersion;
    registration.dwClientFlags = options.dwClientFlags;
    registration.btCharset = options.bWide ? 1 : 0;
    if (options.token) {
        // Copies 8 bytes, so btToken must hold at least that many. An explicit token takes
        // precedence: the client type is then not used to make one.
        std::copy(options.token->begin(), options.token->end(), registration.btToken);
    } else if (options.clientType) {
        // The current local time goes into the making of the token, so it is made here, shortly
        // before it is sent.
        if (!MakeClientTypeToken(static_cast<eClientType>(*options.clientType),
                                 platform::SystemClock().LocalTime(), registration.btToken)) {
            err << "kelt-console: the key of client type " << *options.clientType << " cannot be read\n";
            return false;
        }
    }
    return true;
}

// The stripes' count and rate, their point cloud and the sphere fitted to it, as asked.
void ReportStripes(const cStripeCloud& cloud, uint32_t ms, const sConsoleOptions& options, std::ostream& out,
                   std::ostream& err)
{
    out << cloud.Summary(ms) << std::endl;
    std::string error;
    // Both reports are optional and independent; a point cloud that cannot be written is reported
    // and does not stop the sphere report.
    if (!options.plyPath.empty()) {
        if (cloud.WritePly(options.plyPath, error))
            out << "(the points are in " << options.plyPath << ")" << std::endl;
        else
            err << "kelt-console: " << error << "\n";
    }
    if (options.sphere) {
        const auto& [x, y, z, r] = *options.sphere;
        sGeoShape truth;
        truth.point = {x, y, z};
        truth.radius = r;
        out << cloud.SphereReport(truth) << std::endl;
    }
}

}  // namespace

int RunConsole(const sConsoleOptions& options, std::ostream& out, std::ostream& err)
{
    // Opened before any window exists, so a path that cannot be written ends the run before the
    // server is contacted. An existing file is emptied.
    std::ofstream json;
    if (!options.jsonPath.empty()) {
        json.open(options.jsonPath, std::ios::out | std::ios::trunc);
        if (!json) {
            err << "kelt-console: cannot write " << options.jsonPath << "\n";
            return 1;
        }
    }
    platform::Clock& clock = platform::MessageClock();
    // Times are unsigned differences from this tick, so they stay right when the 32-bit counter
    // wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t start = clock.TickCount();
    cMessageLines lines(options.bWide);
    cStripeCloud cloud;
    uint32_t chunks = 0;
    // The callbacks hold references to the locals above. Those are declared before the client and
    // so are destroyed after it; keep that order.
    cConsoleClient client({
        [&](std::span<const uint8_t> message) {
            ++chunks;
            const uint32_t ms = clock.TickCount() - start;
            // Called for every message, printed or not, and ahead of the JSON line, which reuses
            // its text.
            const cMessageLines::sChunkLine line = lines.OnChunk(message, ms);
            cloud.OnChunk(message);
            if (line.bPrinted) out << line.text << std::endl;
            if (json.is_open()) json << ChunkJson(message, ms, line.text) << "\n";
        },
        [&](platform::HWND server) {
            if (const auto line = lines.OnAnnouncement(server)) out << *line << std::endl;
            if (json.is_open()) json << AnnouncementJson(server, clock.TickCount() - start) << "\n";
        },
    });
    if (!client.Create()) {
        err << "kelt-console: cannot make a window (error " << platform::GetLastError() << ")\n";
        return 1;
    }
    const platform::HWND server = client.FindServer(options.dwFindServerMs);
    if (server == platform::kNoWindow) {
        err << "kelt-console: no server window found\n";
        return 1;
    }
    out << platform::Format("server window 0x%08lx, client window 0x%08lx", server, client.GetWindow())
        << std::endl;

    // Filled before anything is sent, so a token that cannot be made ends the run without a
    // registration to undo.
    sClientRegistration registration;
    if (!MakeRegistration(options, registration, err)) return 1;
    // The answers arrive while the registration is being sent: its line comes first.
    if (options.bRegistrationPayload) {
        out << platform::Format("sending 2000 register: api %s, flags 0x%lx, %s texts%s",
                                VersionText(options.dwApiVersion), options.dwClientFlags,
                                options.bWide ? "wide" : "narrow",
                                options.clientType ? platform::Format(", type %d", *options.clientType)
                                : options.token    ? std::string(", token")
                                                   : std::string())
            << std::endl;
    } else {
        out << platform::Format("sending 2000 register without payload: flags 0x%lx", options.dwClientFlags)
            << std::endl;
    }
    int64_t answer = 0;
    // Without a payload the flags still reach the server, as they are also passed on their own.
    const bool registered = client.Register(options.bRegistrationPayload ? &registration : nullptr,
                                            options.dwClientFlags, &answer);
    if (!registered || answer == 0) {
        err << "kelt-console: the server did not take the registration (error " << platform::GetLastError()
            << ")\n";
        return 1;
    }

    if (options.requestId) {
        out << "sending request " << *options.requestId << std::endl;
        if (!client.Send(*options.requestId, options.params, 0, options.payload, &answer) || answer == 0)
            err << "kelt-console: the server did not take request " << *options.requestId << "\n";
    }

    // Messages that came during the registration and the request count too: with a limit of 3 and
    // 2 already received, one more ends the wait. Without a limit only the time ends it.
    client.PumpUntil([&] { return options.maxChunks && chunks >= *options.maxChunks; }, options.dwRunMs);

    out << lines.AnnouncementCount() << std::endl;
    // A requested point cloud or sphere is reported even when no stripe arrived.
    if (cloud.Stripes() > 0 || !options.plyPath.empty() || options.sphere)
        ReportStripes(cloud, clock.TickCount() - start, options, out, err);
    out << "sending 2001 unregister" << std::endl;
    if (!client.Unregister(&answer) || answer == 0)
        err << "kelt-console: the server did not take the unregistration\n";
    return 0;
}
