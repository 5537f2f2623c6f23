// kelt-service: the data server's process.
#include <span>

#include "service/app.h"
#include "service/app/program_camera.h"
#include "service/app/program_movers.h"
#include "service/kelt_service.h"

int main(int argc, char** argv)
{
    const std::unique_ptr<IMoverFactory> movers = MakeProgramMoverFactory();
    const std::unique_ptr<platform::IVideoInputs> camera = MakeProgramCamera(platform::SystemClock());
    CKeltService service(platform::SystemClock(), {}, movers.get());
    if (camera) service.SetVideoInputs(camera.get());
    CApp app(service);
    // The command's result becomes the exit status.
    return app.InitInstance(std::span<const char* const>(argv, static_cast<std::size_t>(argc))) ? 0 : 1;
}
