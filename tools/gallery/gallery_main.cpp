// The desktop gallery: the skinned controls, a sample widget fed by its owner and
// a message box asked from a worker thread, on the desktop the process sits on.
//   kelt-gallery                     shows them until the gallery window is closed
//   kelt-gallery --screenshots DIR   saves desktop.png, message_box.png and tray.png in DIR
//                                    and ends (scripts/screenshots.sh runs it under Xvfb)
//   kelt-gallery --grab FILE         saves the whole screen, whatever shows it, in FILE
//                                    (the server's windows, scripts/scanning-screenshot.sh)
//   kelt-gallery --draw-icons DIR    draws the program's icon pictures into DIR (data/Icons)
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "foundation/translation/trans_engine.h"
#include "platform/clock.h"
#include "platform/desktop/qt/ui_thread.h"
#include "platform/shipped_data.h"
#include "tools/gallery/gallery_panel.h"
#include "tools/gallery/gallery_widget.h"
#include "tools/gallery/icon_drawings.h"
#include "tools/gallery/tray_pictures.h"
#include "ui/controls/skin_button.h"
#include "ui/dialogs/kelt_message_box.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kBatteryQuestion = 30107;
constexpr uint32_t kQuestionFlags = 0x4 | 0x20 | 0x10000;  // yes/no, question, in front

void LoadTranslations()
{
    const std::filesystem::path folder = platform::ShippedDataFolder() / "Translations";
    for (const char* file : {"common.trans", "service.trans"})
        if (GlobalTransEngine().AddFile((folder / file).string(), false) != 0)
            std::fprintf(stderr, "kelt-gallery: %s not loaded\n", (folder / file).c_str());
    GlobalTransEngine().SetLanguageID("en-US");
}

// Waits until `done` holds on the user-interface thread (at most 10 s).
bool WaitUntil(platform::cUiThread& ui, const std::function<bool()>& done)
{
    for (int i = 0; i < 200; ++i) {
        bool holds = false;
        if (!ui.Send([&] { holds = done(); })) return false;
        if (holds) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The open message box, shown or hidden.
ui::CKeltMessageBox* OpenBox()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<ui::CKeltMessageBox*>(window)) return box;
    return nullptr;
}

bool SaveScreen(platform::cUiThread& ui, const std::filesystem::path& file)
{
    bool saved = false;
    ui.Send([&] {
        QApplication::processEvents();
        saved = QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file.string()));
    });
    if (!saved) std::fprintf(stderr, "kelt-gallery: %s not saved\n", file.c_str());
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::path pictures;
    if (argc == 3 && std::string(argv[1]) == "--grab") {
        platform::cUiThread ui(platform::SystemClock());
        return ui.Start() && SaveScreen(ui, argv[2]) ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--draw-icons") {
        platform::cUiThread ui(platform::SystemClock());
        bool drawn = false;
        return ui.Start() && ui.Send([&] { drawn = gallery::DrawProgramIcons(argv[2]); }) && drawn ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--screenshots") {
        pictures = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr,
                     "usage: kelt-gallery [--screenshots FOLDER | --grab FILE | --draw-icons FOLDER]\n");
        return 2;
    }
    LoadTranslations();
    platform::cUiThread ui(platform::SystemClock());
    if (!ui.Start()) return 1;

    QWidget* panel = nullptr;
    ui.Send([&] {
        panel = gallery::CreateControlsPanel();
        panel->move(24, 24);
        panel->show();
    });
    gallery::cGalleryWidget widget(&ui, platform::SystemClock());
    widget.Init(nullptr);
    int64_t readings = 0;
    const auto feed = [&] { widget.PostUpdate(1, readings += 617); };
    feed();

    // The question comes from a worker thread, as a mover's does.
    std::future<int> answer = std::async(std::launch::async, [&] {
        return ui::KeltMessageBox(ui, nullptr, GlobalTransEngine().GetString(kBatteryQuestion), "KeltService",
                                  kQuestionFlags);
    });

    int result = 0;
    if (!pictures.empty()) {
        std::filesystem::create_directories(pictures);
        bool ready = WaitUntil(ui, [] { return OpenBox() != nullptr && OpenBox()->isVisible(); });
        // The desktop first without the box, then with it.
        ui.Send([] { OpenBox()->hide(); });
        feed();
        ready = ready && SaveScreen(ui, pictures / "desktop.png");
        ui.Send([] { OpenBox()->show(); });
        ready = ready && WaitUntil(ui, [] { return OpenBox()->isVisible(); }) &&
                SaveScreen(ui, pictures / "message_box.png");
        ui.Send([] { OpenBox()->Button(0)->click(); });
        ready = ready && gallery::SaveTrayPicture(ui, pictures);
        result = ready ? 0 : 1;
    } else {
        // Fed until the gallery window is closed.
        while (WaitUntil(ui, [&] { return true; })) {
            bool open = false;
            ui.Send([&] { open = panel->isVisible(); });
            if (!open) break;
            feed();
            std::this_thread::sleep_for(500ms);
        }
    }
    std::printf("The message box was answered %d\n", answer.get());
    widget.Close();
    ui.Send([&] { delete panel; });
    return result;
}
