// kelt-service: the data server's process.
#include <span>

#include "platform/process/process_memory.h"
#include "service/app.h"
#include "service/app/program_camera.h"
#include "service/app/program_movers.h"
#include "service/app/program_scanners.h"
#include "service/kelt_service.h"

namespace {

// The allocator arenas the server's threads share: one thread per client would
// otherwise leave an arena behind for every client that came and went.
constexpr int kMemoryArenas = 2;
// Scanner stripes, their up-scaled lines and their messages (up to some 800 KB
// each) come from the heaps, which keep up to 8 MiB of them freed for the next.
constexpr std::size_t kMapFromBytes = 4u << 20;
constexpr std::size_t kKeepFreedBytes = 8u << 20;

}  // namespace

int main(int argc, char** argv)
{
    platform::LimitMemoryArenas(kMemoryArenas);
    platform::KeepFreedMemoryForReuse(kMapFromBytes, kKeepFreedBytes);
    const std::unique_ptr<IMoverFactory> movers = MakeProgramMoverFactory();
    const std::unique_ptr<platform::IVideoInputs> camera = MakeProgramCamera(platform::SystemClock());
    CKeltService service(platform::SystemClock(), {}, movers.get());
    if (camera) service.SetVideoInputs(camera.get());
    service.SetScannerDriverHook(RegisterSimulatedScanners);
    CApp app(service);
    // The command's result becomes the exit status.
    return app.InitInstance(std::span<const char* const>(argv, static_cast<std::size_t>(argc))) ? 0 : 1;
}
