// The video capture widget on the offscreen desktop with the simulated camera:
// the start and its retries on the clock, frames sent to one client or to all,
// copies kept by date, and the private files the frames pass through.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "foundation/registry_key.h"
#include "sim/video/simulated_camera.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/support/ui_fixture.h"
#include "tests/ui/video/decoders.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/kelt_message_box.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/drawn_texts.h"
#include "ui/video/video_capture_dialog.h"
#include "ui/video/video_capture_host.h"
#include "ui/video/video_capture_widget.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the host saw at the moment of a send. Bytes and permissions are copied then, because the
// file is gone once the send is over; the path is kept so that a test can check just that.
struct sSent {
    int32_t clientId = -1;
    int32_t imageFormat = -1;
    std::vector<uint8_t> bytes;
    fs::perms permissions{};
    fs::path file;
};

// Plays the host for the widget: hands out settings and folders below the test's own folder and
// records each send instead of passing it to a client. The record and the copy of the settings are
// guarded by one lock, as the widget may call from another thread than the test's.
class FakeHost : public ui::IVideoCaptureHost {
public:
    explicit FakeHost(const fs::path& root) : m_root(root) {}
    sVideoCaptureSettings Settings() override
    {
        std::lock_guard lock(m_lock);
        return settings;
    }
    std::string CapturedFramesFolder() override { return (m_root / "CapturedFrames").string(); }
    fs::path PrivateFolder() override { return m_root / "private"; }
    // A client id of -1 marks a send to all in the record, so a test can tell the two kinds apart.
    uint32_t SendVideoFrameToAllClients(const fs::path& file) override { return Keep(file, -1, -1); }
    uint32_t SendVideoFrameToClient(const fs::path& file, int32_t clientId, int32_t imageFormat) override
    {
        return Keep(file, clientId, imageFormat);
    }
    bool OpenControlPanel() override { return controlPanel; }

    std::vector<sSent> Sent()
    {
        std::lock_guard lock(m_lock);
        return m_Sent;
    }
    // Tests write to this directly, without the lock, so they must do it before widget.Init. Later
    // changes go through ApplySettings.
    sVideoCaptureSettings settings;
    std::mutex m_lock;
    // Atomic because OpenControlPanel reads it without taking the lock.
    std::atomic<bool> controlPanel{true};

private:
    uint32_t Keep(const fs::path& file, int32_t clientId, int32_t format)
    {
        // The file has to be read here, during the call: after the return the widget removes it.
        std::lock_guard lock(m_lock);
        m_Sent.push_back(
            {clientId, format, videotest::ReadBytes(file.string()), fs::status(file).permissions(), file});
        return 0;
    }
    fs::path m_root;
    std::vector<sSent> m_Sent;
};

class VideoWidgetTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        platform::RegKey service;
        // Values that an earlier test stored under this key would otherwise carry over into this
        // one. If the parent key can't be opened, there is nothing to delete.
        if (service.Open(platform::HKEY_LOCAL_MACHINE, "Software\\Halvik\\Kelt\\Service") == 0)
            service.DeleteSubKey("VideoCaptureFrame");
        // The device most tests plug in. The fixture's camera starts without any, so a test that
        // plugs none sees the widget searching for it.
        host.settings.sDevicePath = "/dev/video0";
        host.settings.sDeviceName = "Arm camera";
    }
    // Ended on the user-interface thread, so that it is gone before the camera:
    // from another thread the close waits on the fake clock, which does not wait.
    void TearDown() override
    {
        OnUi([&] { widget.Close(); });
    }

    ui::cVideoCaptureWidgetDialog* Dialog()
    {
        ui::cVideoCaptureWidgetDialog* dialog = nullptr;
        EXPECT_TRUE(Eventually([&] { return (dialog = widget.Dialog()) != nullptr; }));
        return dialog;
    }
    // Waits until the widget has made `attempts` tries of the camera.
    bool Attempted(int attempts)
    {
        // The dialog may not exist yet just after Init, hence the null check before its counter is
        // read.
        return Eventually(
            [&] { return widget.Dialog() != nullptr && widget.Dialog()->Attempts() >= attempts; });
    }
    // True once the capture runs. Tests wait for this before they ask for a frame, since the start
    // happens after Init has returned.
    bool Previewing()
    {
        return Eventually(
            [&] { return widget.Dialog() != nullptr && widget.Dialog()->Capture().IsRunning(); });
    }
    // Files below CapturedFrames, relative to it. Directory order is not defined, so they are
    // sorted to be comparable. A folder that was never made gives an empty list, the same as no
    // copies.
    std::vector<fs::path> Copies()
    {
        std::vector<fs::path> copies;
        const fs::path root = folder.Path() / "CapturedFrames";
        if (fs::exists(root))
            for (const auto& entry : fs::recursive_directory_iterator(root))
                if (entry.is_regular_file()) copies.push_back(fs::relative(entry.path(), root));
        std::sort(copies.begin(), copies.end());
        return copies;
    }

    // widget refers to camera and host, and host to a path in folder, so they are declared in this
    // order and destroyed in the reverse one.
    testsupport::TempFolder folder{"kelt-video-widget"};
    FakeHost host{folder.Path()};
    sim::cSimulatedCamera camera{clock};
    ui::cVideoCaptureWidget widget{&ui, clock, camera, host};
};

TEST_F(VideoWidgetTest, WithoutACameraItShowsWhyRetriesEverySecondAndLogsOnce)
{
    // Set up before Init, so that the line of the very first attempt is caught too.
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Attempted(1));
    // Each attempt is awaited before the clock moves again, so every second advanced is matched
    // with one retry.
    for (int attempt = 2; attempt <= 4; ++attempt) {
        clock.Advance(1000ms);
        ASSERT_TRUE(Attempted(attempt));
    }
    OnUi([&] {
        ui::cVideoCaptureWidgetDialog* dialog = widget.Dialog();
        EXPECT_TRUE(dialog->IsStatusShown());
        EXPECT_TRUE(dialog->IsConfigureShown());
        EXPECT_NE(dialog->StatusText().find("Arm camera"), std::string::npos);
        // A blank line separates the parts of the status text.
        EXPECT_NE(dialog->StatusText().find("\r\n\r\n"), std::string::npos);
    });
    const auto lines = log.Lines();
    // Four attempts have failed by now, yet the log holds the message once: repeated failures of
    // the same kind are not written again.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("Device has not been found") != std::string::npos;
                            }),
              1);
    // Plugged in: the next retry starts the preview.
    camera.Plug({{"/dev/video0", "Arm camera"}, {{320, 240}}, 30});
    clock.Advance(1000ms);
    ASSERT_TRUE(Previewing());
    OnUi([&] {
        EXPECT_FALSE(widget.Dialog()->IsStatusShown());
        EXPECT_FALSE(widget.Dialog()->IsConfigureShown());
    });
}

TEST_F(VideoWidgetTest, AFailingStartIsRetried)
{
    camera.Plug({{"/dev/video0", "Arm camera"}, {{320, 240}}, 30});
    // Here the device is found but its first two starts fail, so the third attempt is the one that
    // runs. The count of 3 at the end also shows that a success doesn't reset it.
    camera.FailStarts(2);
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Attempted(1));
    clock.Advance(1000ms);
    ASSERT_TRUE(Attempted(2));
    clock.Advance(1000ms);
    ASSERT_TRUE(Previewing());
    OnUi([&] { EXPECT_EQ(widget.Dialog()->Attempts(), 3); });
}

TEST_F(VideoWidgetTest, FramesGoToTheAskingClientOrToAllThroughPrivateFiles)
{
    camera.Plug({{"/dev/video0", "Arm camera"}, {{320, 240}}, 30});
    host.settings.lImageFormat = 1;  // BMP
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Previewing());
    ui::VideoRequestRecord keep{};
    // The first element of the record asks for a copy on disk. The second request below passes an
    // empty record, so it must leave none.
    keep[0] = 1;
    EXPECT_EQ(widget.CaptureFrame(5, keep), 0u);
    EXPECT_EQ(widget.CaptureFrame(-1, {}), 0u);
    // Read without waiting: CaptureFrame returns only after the frame has been handed to the host.
    const auto sent = host.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].clientId, 5);
    EXPECT_EQ(sent[0].imageFormat, 1);
    EXPECT_EQ(sent[1].clientId, -1);
    for (const sSent& frame : sent) {
        ASSERT_GE(frame.bytes.size(), 54u);
        EXPECT_EQ(frame.bytes[0], 'B');
        // Neither the group nor others may have any access to the file while it is being sent.
        EXPECT_EQ(frame.permissions & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
        EXPECT_EQ(frame.file.parent_path(), folder.Path() / "private");
        EXPECT_FALSE(fs::exists(frame.file));  // gone after the send
    }
    // The folder's rule is looser than the files': the group may be able to list or enter it, but
    // not write to it, and others have no rights at all.
    EXPECT_EQ(fs::status(folder.Path() / "private").permissions() &
                  (fs::perms::group_write | fs::perms::others_all),
              fs::perms::none);
    // The fake clock's local time: 4 March 2026, 09:05:07.
    const platform::SystemTime now = clock.LocalTime();
    const std::string day = platform::Format("%04lu%02lu%02lu", now.wYear, now.wMonth, now.wDay);
    const std::string second = platform::Format("%02lu%02lu%02lu", now.wHour, now.wMinute, now.wSecond);
    // Only the request for client 5 asked for a copy. The clock has not moved since the capture,
    // so the expected path is 20260304/090507.bmp: a folder for the day and the time as the name.
    EXPECT_EQ(Copies(), (std::vector<fs::path>{fs::path(day) / (second + ".bmp")}));
    OnUi([&] { EXPECT_TRUE(widget.Dialog()->Capture().IsRunning()); });  // the preview runs on
}

// A link planted where the day's folder of the copies will be is never followed:
// no copy lands where it leads, and the frame still reaches its client.
TEST_F(VideoWidgetTest, ADayFolderPlantedAsALinkIsNotFollowed)
{
    camera.Plug({{"/dev/video0", "Arm camera"}, {{320, 240}}, 30});
    // Every frame is now to be copied, without any request asking for it, so the widget surely
    // tries to use the day's folder.
    host.settings.bStoreAllCapturedFramesToDisk = true;
    const platform::SystemTime now = clock.LocalTime();
    const fs::path day = folder.Path() / "CapturedFrames" /
                         platform::Format("%04lu%02lu%02lu", now.wYear, now.wMonth, now.wDay);
    const fs::path elsewhere = folder.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(day.parent_path());
    // The target comes first, the link second. The folder that will hold the link must exist by
    // then, which is why CapturedFrames is made beforehand.
    fs::create_directory_symlink(elsewhere, day);
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Previewing());
    // Still 0: a copy that can't be stored does not fail the request itself.
    EXPECT_EQ(widget.CaptureFrame(-1, {}), 0u);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // The link is also left as it is, not replaced by a real folder.
    EXPECT_TRUE(fs::is_symlink(day));
    EXPECT_EQ(host.Sent().size(), 1u);
}

TEST_F(VideoWidgetTest, ARequestWithoutRecordDoesNotKeepTheLastOnesCopyFlag)
{
    camera.Plug({{"/dev/video0", "Arm camera"}, {{320, 240}}, 30});
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Previewing());
    ui::VideoRequestRecord keep{};
    keep[0] = 1;
    EXPECT_EQ(widget.CaptureFrame(5, keep), 0u);
    // Were the flag of the request before still in force, this would store a second copy under a
    // name of its own, and the count would be 2.
    EXPECT_EQ(widget.CaptureFrame(6, {}), 0u);
    EXPECT_EQ(Copies().size(), 1u);
}

TEST_F(VideoWidgetTest, CopiesOfTheSameSecondGetTheirOwnNames)
{
    camera.Plug({{"/dev/video0", "Arm camera"}, {{320, 240}}, 30});
    host.settings.bStoreAllCapturedFramesToDisk = true;
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Previewing());
    // The fake clock stands still between the two requests, so both copies would get the same name
    // from the time alone. The second must neither overwrite the first nor be dropped.
    EXPECT_EQ(widget.CaptureFrame(-1, {}), 0u);
    EXPECT_EQ(widget.CaptureFrame(-1, {}), 0u);
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], copies[1]);
    // The format setting is left at its default here, which gives JPEG files with this ending.
    for (const fs::path& copy : copies) EXPECT_EQ(copy.extension(), ".jpeg");
}

TEST_F(VideoWidgetTest, AFailedSaveSendsNothingAndTellsTheRequester)
{
    camera.Plug({{"/dev/video0", "Arm camera"}, {{320, 240}}, 30});
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Previewing());
    sVideoCaptureSettings settings = host.Settings();
    // A width of 0 is refused when the picture is saved, which makes the save fail while the
    // camera goes on working.
    settings.dwImageWidth = 0;
    widget.ApplySettings(settings);
    // The new settings reach the dialog some time after ApplySettings returns. Without this wait
    // the request could still run with the old width and succeed.
    ASSERT_TRUE(Eventually([&] { return widget.Dialog()->Capture().m_Options.ImageWidth == 0; }));
    EXPECT_NE(widget.CaptureFrame(5, {}), 0u);
    EXPECT_TRUE(host.Sent().empty());
    // is_empty throws for a folder that doesn't exist, so this also requires that the private
    // folder was made, and that the failed save left no partial file in it.
    EXPECT_TRUE(fs::is_empty(folder.Path() / "private"));
}

TEST_F(VideoWidgetTest, CaptureWithoutARunningWidgetFails)
{
    // Init was never called, so there is no dialog to ask. The request must come back with this
    // error code at once instead of waiting for one.
    EXPECT_EQ(widget.CaptureFrame(5, {}), 0x25145E14u);
}

}  // namespace

namespace {

// QIcon has no comparison of its own, so both icons are drawn at 32 x 32 and compared pixel by
// pixel.
bool SamePicture(const QIcon& shown, uint32_t resourceId)
{
    return shown.pixmap(32, 32).toImage() == ui::ProgramIcon(resourceId).pixmap(32, 32).toImage();
}

TEST_F(VideoWidgetTest, ItsButtonsAreSkinnedWithTheirIconsAndItsBackgroundADarkGradient)
{
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Attempted(1));
    OnUi([&] {
        ui::cVideoCaptureWidgetDialog* dialog = widget.Dialog();
        const std::pair<ui::CSkinButton*, uint32_t> buttons[] = {{dialog->RetryButton(), 20133u},
                                                                 {dialog->ConfigureButton(), 20135u}};
        for (const auto& [button, icon] : buttons) {
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->iconSize(), QSize(32, 32));
            EXPECT_TRUE(SamePicture(button->icon(), icon)) << icon;
        }
        EXPECT_FALSE(dialog->m_bHorizontalGradient);
        // The colours are held with red in the lowest byte: 0x151309 is red 9, green 19, blue 21,
        // and 0x4E4201 is red 1, green 66, blue 78. These are the values the drawn pixels are
        // compared with below.
        EXPECT_EQ(dialog->m_crGradientFrom, 0x151309u);
        EXPECT_EQ(dialog->m_crGradientTo, 0x4E4201u);
        const QImage picture = dialog->grab().toImage();
        // Sampled close to the right edge, one row inside the top and the bottom. The gradient has
        // already moved a little there, so the three channel differences together may reach 12.
        const QColor top = picture.pixelColor(picture.width() - 2, 1);
        const QColor bottom = picture.pixelColor(picture.width() - 2, picture.height() - 2);
        EXPECT_LE(std::abs(top.red() - 9) + std::abs(top.green() - 19) + std::abs(top.blue() - 21), 12);
        EXPECT_LE(std::abs(bottom.red() - 1) + std::abs(bottom.green() - 66) + std::abs(bottom.blue() - 78),
                  12);
    });
}

TEST_F(VideoWidgetTest, TheStatusIsWrittenOntoTheGradientByTheBar)
{
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Attempted(1));
    OnUi([&] {
        ui::cVideoCaptureWidgetDialog* dialog = widget.Dialog();
        ASSERT_TRUE(dialog->IsStatusShown());
        // The status field paints nothing of its own: its text comes from the bar.
        const auto* status = dialog->findChild<ui::cDrawnText*>();
        ASSERT_NE(status, nullptr);
        // Taken from the dialog, not from the field, so that what the dialog itself paints in that
        // rectangle is included.
        const QImage picture = dialog->grab(status->geometry()).toImage();
        int light = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (QColor c = picture.pixelColor(x, y); c.red() > 200 && c.green() > 200 && c.blue() > 200)
                    ++light;
        EXPECT_GT(light, 20);
    });
}

TEST_F(VideoWidgetTest, ConfigureWithoutTheControlPanelSaysSoInANotice)
{
    // Makes OpenControlPanel report failure, which is what brings up the notice.
    host.controlPanel = false;
    ASSERT_EQ(widget.Init(nullptr), 0u);
    ASSERT_TRUE(Attempted(1));
    OnUi([&] { widget.Dialog()->ConfigureButton()->click(); });
    // Awaited outside OnUi, so that the user-interface thread stays free to bring up the box.
    ASSERT_TRUE(Eventually([] { return uitest::Shown<ui::CKeltMessageBox>() != nullptr; }));
    OnUi([&] {
        ui::CKeltMessageBox* box = uitest::Shown<ui::CKeltMessageBox>();
        EXPECT_EQ(box->windowTitle(), "Error");
        EXPECT_EQ(box->TextControl()->text(), "Unable to launch control panel");
        // Closes the notice, so that it isn't left open when the fixture is taken down.
        box->reject();
    });
}

}  // namespace
