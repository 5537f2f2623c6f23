// The server program as a process of its own, with this test's KELT_ROOT and
// KELT_RUNTIME_DIR: clients over the real window sockets, a second instance, the
// "stop" command, service mode under a stand-in for systemd's notification socket,
// a start that fails, and installing and removing the unit.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "movers/machine_state.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"
#include "references/files/reference_folders.h"
#include "references/reference_event.h"
#include "references/reference_request.h"
#include "tests/arm/mover/orx_fixture.h"
#include "tests/monitoring/monitoring_fixture.h"
#include "tests/service/program_process.h"
#include "tests/service/server_process_fixture.h"
#include "tests/support/notify_socket.h"
#include "tests/support/temp_folder.h"
#include "tools/console_client.h"

namespace {

using namespace servertest;
using testing::HasSubstr;

TEST_F(ServerProcessTest, ServesClientsKeepsOneInstanceAndStopsOnCommand)
{
    // A marker left by a run that did not stop properly.
    std::ofstream(RunMarker()) << "old";
    // The simulated mover stands in for the arm: no device is ever reached for.
    auto server = Start({"-debug"}, {{"KELT_MOVER", "simulated"}});

    TestClient test;
    ASSERT_TRUE(test.Client().Create());
    const platform::HWND window = test.Client().FindServer(kStartMs);
    ASSERT_NE(window, 0u) << server->Stderr();

    // Registration with the payload: the answer to 2000 first, then the arm and
    // probe messages of the requests 2013 and 2014 that it queues, each followed by
    // its result; positions stream meanwhile.
    sClientRegistration registration{};
    registration.dwApiVersion = kApiVersion41;
    registration.btCharset = 1;
    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Register(&registration, 0, &answer));
    EXPECT_EQ(answer, 1);
    ASSERT_TRUE(test.WaitForResults(3));
    EXPECT_THAT(test.Results(), testing::ElementsAre(IsResult(2000, CLIENT_RESULT_SUCCESS, 32u),
                                                     IsResult(2013, CLIENT_RESULT_SUCCESS, 32u),
                                                     IsResult(2014, CLIENT_RESULT_SUCCESS, 32u)));
    ASSERT_TRUE(test.Client().PumpUntil([&] { return test.CountOf(KELTCI_POSITION) >= 3; }, 10000));
    EXPECT_GE(test.CountOf(KELTCI_ARM), 1u);
    EXPECT_GE(test.CountOf(KELTCI_PROBE), 1u);

    // Requests from the table: the probe list (queued for the main loop) and an
    // unknown id.
    ASSERT_TRUE(test.Client().Send(2010, {}, 0, {}, &answer));
    ASSERT_TRUE(test.Client().Send(1234, {}, 0, {}, &answer));
    ASSERT_TRUE(test.WaitForResults(5));
    const auto results = test.Results();
    const auto probes =
        std::find_if(results.begin(), results.end(), [](const sChunk& c) { return c.requestId == 2010; });
    ASSERT_NE(probes, results.end());
    EXPECT_EQ(probes->result, CLIENT_RESULT_SUCCESS);
    EXPECT_EQ(probes->payloadSize, 2 * sizeof(sProbeInfo));
    EXPECT_THAT(results, testing::Contains(IsResult(1234, CLIENT_RESULT_FAILURE, 32u)));

    // The announcement comes every second with the server's window.
    ASSERT_TRUE(test.Client().PumpUntil([&] { return test.Announcements().size() >= 2; }, 10000));
    EXPECT_THAT(test.Announcements(), testing::Each(window));

    // After unregistering, the same window can register again (without payload).
    ASSERT_TRUE(test.Client().Unregister(&answer));
    EXPECT_EQ(answer, 1);
    ASSERT_TRUE(test.Client().Register(nullptr, 0, &answer));
    ASSERT_TRUE(test.WaitForResults(6));
    EXPECT_THAT(test.Results()[5], IsResult(2000, CLIENT_RESULT_SUCCESS, 32u));
    ASSERT_TRUE(test.Client().Unregister(&answer));

    // The console client prints what it receives.
    auto console = std::make_unique<testsupport::ProgramProcess>(
        KELT_CONSOLE_PROGRAM,
        std::vector<std::string>{"--narrow", "--request", "2015", "--payload", std::string(96, '0'),
                                 "--chunks", "60", "--seconds", "20"},
        m_folder.Path());
    ASSERT_EQ(console->WaitForExit(kStopMs), 0) << console->Stderr();
    const std::string printed = console->Stdout();
    EXPECT_THAT(printed, HasSubstr("1004 KELTCI_RESULT request=2000 (register) result=0 (success) size=0\n"));
    EXPECT_THAT(
        printed,
        HasSubstr("1004 KELTCI_RESULT request=2014 (send the probe messages) result=0 (success) size=0\n"));
    EXPECT_THAT(printed,
                HasSubstr("1004 KELTCI_RESULT request=2015 (get one setting, second version) result=13"));
    EXPECT_THAT(printed, HasSubstr("1002 KELTCI_POSITION"));
    EXPECT_THAT(printed, HasSubstr("sending 2001 unregister\n"));

    // A second instance gives up at once and leaves the first running.
    auto second = Start({"-debug"});
    ASSERT_EQ(second->WaitForExit(kStartMs), 0);
    EXPECT_EQ(second->Stderr(), "KeltService: Application has already been started\n");
    EXPECT_TRUE(server->IsRunning());
    EXPECT_TRUE(platform::IsWindow(window));

    // "-stop" stops it; its run marker is then gone.
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    EXPECT_FALSE(fs::exists(RunMarker()));
    EXPECT_FALSE(platform::IsWindow(window));

    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("|Fatal|KeltService|Last time, process didn't stop properly\r\n"));
    EXPECT_THAT(log, HasSubstr("|Trace|KeltService|Service has correctly been stopped\r\n"));
    EXPECT_THAT(log, HasSubstr("|Info|KeltService|*** Service stopped\r\n"));
}

TEST_F(ServerProcessTest, ReferencesReachTheClient)
{
    // The simulated mover holds the demo references and its probe rests on three
    // seats of the demo grid plate (a lock), then three times on one seat (an unlock).
    const fs::path references = fs::path(KELT_SOURCE_DIR) / "data/References";
    auto server =
        Start({"-debug"}, {{"KELT_MOVER", "simulated"},
                           {"KELT_SIM_REFERENCES", references.string()},
                           {"KELT_SIM_PROBE_STREAM", (references / "DemoGridLock.stream").string()}});
    TestClient test;
    ASSERT_TRUE(test.Client().Create());
    ASSERT_NE(test.Client().FindServer(kStartMs), 0u) << server->Stderr();
    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Register(nullptr, 0, &answer));

    // The reference list: the holder's text.
    ASSERT_TRUE(test.Client().Send(5008, {}, 0, {}, &answer));
    ASSERT_TRUE(test.Client().PumpUntil(
        [&] {
            const auto results = test.Results();
            return std::any_of(results.begin(), results.end(),
                               [](const sChunk& c) { return c.requestId == 5008; });
        },
        10000));
    const auto results = test.Results();
    const auto list =
        std::find_if(results.begin(), results.end(), [](const sChunk& c) { return c.requestId == 5008; });
    EXPECT_EQ(list->result, CLIENT_RESULT_SUCCESS);
    const std::string grid = testsupport::ReadWholeFile(references / "DemoGrid.vaq");
    const std::string leap = testsupport::ReadWholeFile(references / "DemoLeapfrog.leap");
    EXPECT_EQ(list->payloadSize, 2 * std::string("[SOR]\r\n1\r\n1\r\n0\r\n0\r\n[EOR]\r\n").size() + 2 +
                                     grid.size() + leap.size());

    // Selecting a leapfrog is announced, whatever the mover answers.
    std::vector<uint8_t> record(2092);
    record[0] = 3;
    record[4] = 1;
    ASSERT_TRUE(test.Client().Send(5007, {}, 0, record, &answer));

    // The announcement, the lock and the unlock, each as a reference event.
    ASSERT_TRUE(test.Client().PumpUntil([&] { return test.CountOf(KELTCI_REFERENCE_EVENT) >= 3; }, 60000))
        << test.CountOf(KELTCI_REFERENCE_EVENT);
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
}

// A client's macro line naming the shell is refused through the server program, and
// so is such a line in a reference file: the simulated mover locks and unlocks the
// demo plate again and again with macros enabled, its allowed unlock macro (a
// program of the macros folder) runs, and the shell never does.
TEST_F(ServerProcessTest, AMacroNamingTheShellIsRefusedAndNothingRuns)
{
    const fs::path never = m_folder.Path() / "shell-ran";
    const fs::path unlocks = m_folder.Path() / "unlocks";
    const std::string shell = "/bin/sh -c \"touch '" + never.string() + "'\"";
    const fs::path macros = platform::CommonAppDataFolder() / "Macros";
    fs::create_directories(macros);
    std::ofstream(macros / "unlocked.sh") << "#!/bin/sh\necho unlocked >> \"$1\"\n";
    fs::permissions(macros / "unlocked.sh", fs::perms::owner_all);
    const std::string allowed = (macros / "unlocked.sh").string() + " " + unlocks.string();

    // The demo plate with the shell as its lock macro and the allowed one on unlock.
    auto server = StartOnDemoPlateWithMacros(shell, allowed);
    ASSERT_NE(server, nullptr);
    TestClient test;
    ASSERT_TRUE(test.Client().Create());
    ASSERT_NE(test.Client().FindServer(kStartMs), 0u) << server->Stderr();
    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Register(nullptr, 0, &answer));
    // The reference list needs the connected mover: its first position tells.
    ASSERT_TRUE(test.Client().PumpUntil([&] { return test.CountOf(KELTCI_POSITION) > 0; }, kStartMs))
        << Log();
    const auto list = [&] {
        const sChunk chunk = test.Ask(5008, {});
        return std::string(chunk.payload.begin(), chunk.payload.end());
    };

    // The file's shell line was dropped at loading; the allowed line is held.
    const std::string held = list();
    EXPECT_THAT(held, HasSubstr("[MacroEngaged]\r\n\r\n[MacroDisengaged]\r\n" + allowed + "\r\n"));

    // The client's modify naming the shell is refused and changes nothing.
    sReferenceRequest request{};
    request.nOperation = REFERENCE_OPERATION_MODIFY;
    request.qwReferenceId = 0x3F2504E04F8911D3u;
    const auto put = [](char16_t* field, const std::string& text) {
        const std::u16string wide = platform::Utf8ToUtf16(text);
        std::copy(wide.begin(), wide.end(), field);
    };
    put(request.wszName, "Taken over");
    put(request.wszMacroEngaged, shell);
    put(request.wszMacroDisengaged, allowed);
    std::vector<uint8_t> record(sizeof request);
    std::memcpy(record.data(), &request, sizeof request);
    EXPECT_EQ(test.Ask(5007, record).result, CLIENT_RESULT_FAILURE);
    EXPECT_EQ(list(), held);

    // Two unlocks after the refusal: a whole lock came between them.
    fs::remove(unlocks);
    ASSERT_TRUE(test.Client().PumpUntil(
        [&] {
            const std::string runs = fs::exists(unlocks) ? testsupport::ReadWholeFile(unlocks) : "";
            return std::count(runs.begin(), runs.end(), '\n') >= 2;
        },
        120000))
        << Log();
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    EXPECT_FALSE(fs::exists(never));
    const std::string log = Log();
    EXPECT_THAT(log,
                HasSubstr("Reference macro '" + shell + "' refused: only programs of the macros folder"));
    EXPECT_THAT(log, HasSubstr("Reference macro started: '" + allowed + "'"));
}

// The reference requests of a client through the server program, whose current
// arm mover dials a simulated arm on loopback: every operation of the reference
// request, the reference list that follows each change, and the refusals.
TEST_F(ServerProcessTest, ReferenceRequestsReachTheArm)
{
    armtest::cLoopbackArm arm(orxtest::LoopbackFor({}));
    CKeltSettings settings = LoopbackArmSettings();
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
    const fs::path folder = ReferencesFolder(settings.m_Directories);
    fs::create_directories(folder);
    fs::create_directories(platform::ToNativePath(settings.m_Directories.sTemp));
    fs::copy_file(fs::path(KELT_SOURCE_DIR) / "data/References/DemoGrid.vaq", folder / "DemoGrid.vaq");
    fs::copy_file(fs::path(KELT_SOURCE_DIR) / "tests/references/data/refs/TempLeap.leap",
                  folder / "TempLeap.leap");

    auto server = Start({"-debug"}, {{"KELT_ARM_PORTS", "23=" + std::to_string(arm.ports.wPort23)}});
    TestClient test;
    ASSERT_TRUE(test.Client().Create());
    ASSERT_NE(test.Client().FindServer(kStartMs), 0u) << server->Stderr();
    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Register(nullptr, 0, &answer));

    const auto ask = [&](int32_t id, const std::vector<uint8_t>& payload) { return test.Ask(id, payload); };
    const auto record = [](int32_t operation, uint64_t id, const std::string& path = {},
                           const std::string& name = {}) {
        sReferenceRequest request{};
        request.nOperation = operation;
        request.qwReferenceId = id;
        std::copy(path.begin(), path.end(), request.wszPath);
        std::copy(name.begin(), name.end(), request.wszName);
        std::vector<uint8_t> bytes(sizeof request);
        std::memcpy(bytes.data(), &request, sizeof request);
        return bytes;
    };
    const auto list = [&] {
        const sChunk chunk = ask(5008, {});
        EXPECT_EQ(chunk.result, CLIENT_RESULT_SUCCESS);
        return std::string(chunk.payload.begin(), chunk.payload.end());
    };
    constexpr uint64_t kGrid = 0x3F2504E04F8911D3u;

    // Once the mover has connected to the arm, the first add stores the grid in it.
    const auto added = [&] {
        return ask(5007, record(REFERENCE_OPERATION_ADD, 0, "DemoGrid.vaq")).result == CLIENT_RESULT_SUCCESS;
    };
    bool connected = false;
    for (int attempt = 0; attempt < 150 && !(connected = added()); ++attempt)
        test.Client().PumpUntil([] { return false; }, 200);
    ASSERT_TRUE(connected) << Log();
    EXPECT_EQ(ask(5007, record(REFERENCE_OPERATION_ADD, 0, "TempLeap.leap")).result, CLIENT_RESULT_SUCCESS);
    std::string text = list();
    EXPECT_THAT(text,
                HasSubstr("[SOR]\r\n1\r\n1\r\n0\r\n0\r\n[GUID]\r\n3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"));
    EXPECT_THAT(text, HasSubstr("[EOR]\r\n[SOR]\r\n257\r\n1\r\n0\r\n0\r\n257\r\nTemporary move\r\n"));

    // Renamed in the arm's specs; then the second reference alone checked, then all.
    EXPECT_EQ(ask(5007, record(REFERENCE_OPERATION_MODIFY, kGrid, {}, "Plate 4")).result,
              CLIENT_RESULT_SUCCESS);
    EXPECT_THAT(list(), HasSubstr("[NAME]\r\nPlate 4\r\n"));
    EXPECT_EQ(ask(5007, record(REFERENCE_OPERATION_CHECK_ONE, 1)).result, CLIENT_RESULT_SUCCESS);
    EXPECT_THAT(list(), HasSubstr("[SOR]\r\n1\r\n1\r\n0\r\n1\r\n")) << "the grid is left out of the check";
    EXPECT_EQ(ask(5007, record(REFERENCE_OPERATION_CHECK_ALL, 0)).result, CLIENT_RESULT_SUCCESS);
    EXPECT_THAT(list(), HasSubstr("[SOR]\r\n1\r\n1\r\n0\r\n0\r\n"));

    // Selecting the leapfrog is announced to the client as a reference event.
    const std::size_t events = test.CountOf(KELTCI_REFERENCE_EVENT);
    EXPECT_EQ(ask(5007, record(REFERENCE_OPERATION_SELECT_LEAPFROG, 1)).result, CLIENT_RESULT_SUCCESS);
    ASSERT_TRUE(
        test.Client().PumpUntil([&] { return test.CountOf(KELTCI_REFERENCE_EVENT) > events; }, 10000));
    const auto event = std::find_if(test.Chunks().rbegin(), test.Chunks().rend(),
                                    [](const sChunk& c) { return c.type == KELTCI_REFERENCE_EVENT; });
    ASSERT_EQ(event->payload.size(), sizeof(sReferenceEvent));
    sReferenceEvent announced{};
    std::memcpy(&announced, event->payload.data(), sizeof announced);
    EXPECT_EQ(announced.qwReferenceId, 1u);
    EXPECT_EQ(announced.bLocked, 1);
    EXPECT_EQ(announced.nReferenceKind, REFERENCE_LEAPFROG);

    // Refused, changing nothing: an unknown operation, a short record, a file from
    // outside the References folder, an unknown id.
    const std::string before = list();
    EXPECT_EQ(ask(5007, record(6, kGrid)).result, CLIENT_RESULT_FAILURE);
    EXPECT_EQ(ask(5007, std::vector<uint8_t>(2091)).result, CLIENT_RESULT_FAILURE);
    EXPECT_EQ(ask(5007, record(REFERENCE_OPERATION_ADD, 0, "../DemoGrid.vaq")).result, CLIENT_RESULT_FAILURE);
    EXPECT_EQ(ask(5007, record(REFERENCE_OPERATION_DELETE, 0x1234)).result, CLIENT_RESULT_FAILURE);
    EXPECT_EQ(list(), before);

    EXPECT_EQ(ask(5007, record(REFERENCE_OPERATION_DELETE, kGrid)).result, CLIENT_RESULT_SUCCESS);
    EXPECT_THAT(list(), Not(HasSubstr("[GUID]\r\n3F2504E0")));
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
}

// A monitoring database that cannot be used (bytes of no database) is set aside
// under a time-stamped name, unchanged, and a new one is made: self-monitoring
// records the session of the arm the mover connects to.
TEST_F(ServerProcessTest, ACorruptMonitoringFileIsSetAsideAndMonitoringRuns)
{
    armtest::cLoopbackArm arm(orxtest::LoopbackFor({}));
    const CKeltSettings settings = WriteMonitoredLoopbackArmSettings();
    const fs::path smd = platform::ToNativePath(settings.m_Directories.sSmdFiles);
    fs::create_directories(smd);
    const std::string corrupt(5000, 'z');
    std::ofstream(smd / "current.smd", std::ios::binary) << corrupt;

    auto server = Start({"-debug"}, {{"KELT_ARM_PORTS", "23=" + std::to_string(arm.ports.wPort23)}});
    const auto sessions = [&] {
        try {
            CppSQLite3DB db;
            testsupport::OpenRaw(db, smd / "current.smd", testsupport::ConfiguredMonitoringKey());
            return db.RunScalarQuery("SELECT COUNT(*) FROM SM_Session", 0);
        } catch (const CppSQLite3Exception&) {
            return -1;
        }
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return sessions() >= 1; }, 60000)) << Log();

    // The set-aside file, beside the new database and the journal SQLite may hold
    // for it while the server writes.
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(smd)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "current.smd" && !name.starts_with("current.smd-"))
            aside.push_back(name);
    }
    ASSERT_THAT(aside,
                testing::ElementsAre(testing::MatchesRegex("current\\.smd\\.[0-9]{8}-[0-9]{6}\\.bad")));
    EXPECT_EQ(testsupport::ReadWholeFile(smd / aside[0]), corrupt);
    EXPECT_THAT(Log(), HasSubstr("can not be used -> set aside as '" + settings.m_Directories.sSmdFiles +
                                 "\\" + aside[0] + "', a new one is made"));
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
}

// Self-monitoring through the server program, whose current arm mover dials a
// simulated arm on loopback: the arm's status indicators land in the monitoring
// database as samples, among them each encoder board's temperatures (20100, with
// the board number as Parameter1 and no Parameter2).
TEST_F(ServerProcessTest, ArmIndicatorSamplesReachTheMonitoringDatabase)
{
    // The simulated arm program, as the demo runs it: it tells its loopback port.
    testsupport::ProgramProcess arm(KELT_SIM_ARM_PROGRAM,
                                    {"--wired", "0", "--rate", "100", "--probe", "4401"}, m_folder.Path());
    std::string port;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            const std::string out = arm.Stdout();
            const auto at = out.find("wired=");
            const auto end = out.find('\n', at);
            if (at == std::string::npos || end == std::string::npos) return false;
            port = out.substr(at + 6, end - at - 6);
            return true;
        },
        kStartMs))
        << arm.Stderr();
    const CKeltSettings settings = WriteMonitoredLoopbackArmSettings();
    const fs::path smd = platform::ToNativePath(settings.m_Directories.sSmdFiles);
    // The definitions of the indicators the simulated arm reports, as the demo
    // gives them: without a definition an indicator's samples are refused.
    fs::create_directories(smd);
    fs::copy_file(fs::path(KELT_SOURCE_DIR) / "data/Smd/IndicatorDefinitions.txt",
                  smd / "IndicatorDefinitions.txt");

    auto server = Start({"-debug"}, {{"KELT_ARM_PORTS", "23=" + port}});
    const auto count = [&](const std::string& sql) {
        try {
            CppSQLite3DB db;
            testsupport::OpenRaw(db, smd / "current.smd", testsupport::ConfiguredMonitoringKey());
            return db.RunScalarQuery(sql, 0);
        } catch (const CppSQLite3Exception&) {
            return -1;
        }
    };
    const simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
    const int boards = static_cast<int>(std::count_if(
        config.boards.begin(), config.boards.end(),
        [](const simarm::sSimBoard& board) { return board.type == simarm::SIM_BOARD_ENCODER; }));
    ASSERT_GT(boards, 0);
    const std::string temperatures =
        "SELECT COUNT(DISTINCT Parameter1) FROM SM_IndicatorSample WHERE IndicatorId=20100 AND "
        "Parameter1 IS NOT NULL AND Parameter2 IS NULL";
    EXPECT_TRUE(testsupport::WaitFor([&] { return count(temperatures) == boards; }, 60000)) << Log();
    // The board numbers are those of the arm's encoder boards, and each value is
    // the board's first temperature byte in half degrees (40: 20 degrees).
    EXPECT_EQ(count("SELECT COUNT(*) FROM SM_IndicatorSample WHERE IndicatorId=20100 AND (Parameter1 < 0 OR "
                    "Parameter1 >= " +
                    std::to_string(boards) + " OR Value <> 20.0)"),
              0);
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
}

// From outside, as a program of the kelt group could: WM_QUIT, WM_DESTROY and the
// broadcast timer's WM_TIMER posted or sent to the server window are refused (and
// logged once), and a thousand idle connections keep no client from registering;
// the server goes on answering and announcing itself.
TEST_F(ServerProcessTest, HostileMessagesAndIdleConnectionsLeaveTheServerServing)
{
    auto server = Start({"-debug"});
    TestClient test;
    ASSERT_TRUE(test.Client().Create());  // this process's window, to send from
    const platform::HWND window = test.Client().FindServer(kStartMs);
    ASSERT_NE(window, 0u) << server->Stderr();

    for (const platform::UINT message : {platform::WM_QUIT, platform::WM_DESTROY, platform::WM_TIMER}) {
        EXPECT_TRUE(platform::PostMessage(window, message, 1296, 0));
        platform::LRESULT result = 0;
        EXPECT_FALSE(
            platform::SendMessageTimeout(window, message, 1296, 0, platform::SMTO_NORMAL, 10000, &result));
        EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    }

    std::vector<int> idle;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath =
        (platform::RuntimeDir() / "wnd" / platform::Format("%08x", window)).string();
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    for (int i = 0; i < 1000; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    int64_t answer = 0;
    EXPECT_TRUE(test.Client().Register(nullptr, 0, &answer));
    EXPECT_EQ(answer, 1);
    // The arm's information may come before the registration's answer.
    ASSERT_TRUE(test.WaitForResults(1));
    EXPECT_THAT(test.Results()[0], IsResult(2000, CLIENT_RESULT_SUCCESS, 32u));
    const std::size_t announced = test.Announcements().size();
    EXPECT_TRUE(test.Client().PumpUntil([&] { return test.Announcements().size() >= announced + 2; }, 10000));
    for (const int fd : idle) close(fd);

    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    const std::string log = Log();
    const std::string refusal =
        platform::Format("refused message 0x0012 of process %d", static_cast<int>(getpid()));
    EXPECT_THAT(log, HasSubstr(refusal));
    EXPECT_EQ(log.find(refusal), log.rfind(refusal)) << "logged once";
}

// A runtime folder that anybody could change is refused, naming the folder.
TEST_F(ServerProcessTest, ARuntimeFolderThatOthersMayChangeIsRefused)
{
    const fs::path runtime = platform::RuntimeDir();
    ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
    auto server = Start({"-debug"});
    const auto exited = server->WaitForExit(kStartMs);
    chmod(runtime.c_str(), 0700);
    ASSERT_EQ(exited, 0);
    EXPECT_EQ(server->Stderr(), "KeltService: The service cannot use its runtime folder: Folder '" +
                                    runtime.string() + "' may be written by every user\n");
    EXPECT_FALSE(fs::exists(RunMarker()));
}

TEST_F(ServerProcessTest, UnderSystemdItReportsItsStatesAndStopsOnSigterm)
{
    testsupport::NotifySocket notify(m_folder.Path() / "notify");
    auto server = Start({"-service"}, {{"NOTIFY_SOCKET", notify.Path().string()}});

    std::vector<std::string> notes;
    const auto next = [&] {
        notes.push_back(notify.Receive(kStartMs).value_or("<none>"));
        return notes.back();
    };
    EXPECT_EQ(next(), "STATUS=Starting");
    EXPECT_EQ(next(), "READY=1\nSTATUS=Running");
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(RunMarker()); }, kStartMs));
    // The API server comes up after the running report.
    ASSERT_TRUE(testsupport::WaitFor([] { return platform::FindWindow("KELT_SERVICEMESSAGEWINDOW") != 0; },
                                     kStartMs));

    server->Signal(SIGTERM);
    while (notes.back() != "STATUS=Stopped" && notes.back() != "<none>") next();
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    // The control's report, the shutdown's stop-pending report, then stopped.
    EXPECT_THAT(notes, testing::ElementsAre("STATUS=Starting", "READY=1\nSTATUS=Running",
                                            "STOPPING=1\nSTATUS=Stopping", "STOPPING=1\nSTATUS=Stopping",
                                            "STATUS=Stopped"));
    EXPECT_FALSE(fs::exists(RunMarker()));
    EXPECT_THAT(Log(), HasSubstr("|Info|KeltService|*** Service stop request\r\n"));
}

TEST_F(ServerProcessTest, AStopWhileTheServerStartsStopsIt)
{
    // Holding the registry's write lock holds the start where it first writes its
    // options, after the stop event was made.
    const fs::path registry = platform::KeltRoot() / "registry";
    fs::create_directories(registry);
    const int lock = open((registry / "HKLM.reg.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    auto server = Start({"-debug"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(RunMarker()); }, kStartMs));
    auto stopper = Start({"-stop"});
    const bool stopSet = testsupport::WaitFor(
        [&] { return Log().find("|Stop event set\r\n") != std::string::npos; }, kStartMs);
    EXPECT_EQ(Log().find("*** Service started"), std::string::npos);
    close(lock);
    ASSERT_TRUE(stopSet);

    EXPECT_EQ(stopper->WaitForExit(kStopMs), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    EXPECT_FALSE(fs::exists(RunMarker()));
    const std::string log = Log();
    EXPECT_LT(log.find("|Stop event set\r\n"), log.find("*** Service started"));
    EXPECT_LT(log.find("*** Service started"), log.find("*** Service stopping ..."));
    EXPECT_THAT(log, HasSubstr("|Service has correctly been stopped\r\n"));
}

TEST_F(ServerProcessTest, ServiceModeOutsideSystemdFails)
{
    EXPECT_EQ(RunCommand({"-service"}, {{"NOTIFY_SOCKET", ""}}), 1);
    EXPECT_THAT(Log(), HasSubstr("|Error|KeltService|Failed in call to StartServiceCtrlDispatcher in Run, "
                                 "GetLastError:1063\r\n"));
    EXPECT_FALSE(fs::exists(RunMarker()));
}

TEST_F(ServerProcessTest, AMissingTranslationFileEndsTheStartWithItsName)
{
    // Missing from the documents folder and from the shipped data.
    fs::remove(platform::CommonDocumentsFolder() / "Halvik/Kelt/Translations/service.trans");
    const fs::path shipped = m_folder.Path() / "shipped";
    fs::create_directories(shipped / "Translations");
    for (const char* name : {"common", "datacollector", "specsmanagement", "pellkit"})
        fs::copy_file(fs::path(KELT_SOURCE_DIR) / "data/Translations" / (std::string(name) + ".trans"),
                      shipped / "Translations" / (std::string(name) + ".trans"));
    fs::copy_file(fs::path(KELT_SOURCE_DIR) / "data/keys.conf", shipped / "keys.conf");
    auto server = Start({"-debug"}, {{"KELT_DATA_DIR", shipped.string()}});
    ASSERT_EQ(server->WaitForExit(kStartMs), 0);
    EXPECT_THAT(server->Stderr(),
                testing::MatchesRegex("KeltService: TransEngine.AddFile\\('.*"
                                      "\\\\Translations\\\\service.trans'\\) -> 0x2 \\(.*\\)\n"));
    // The shutdown ran: the run marker is gone.
    EXPECT_FALSE(fs::exists(RunMarker()));
    EXPECT_THAT(Log(), HasSubstr("|Info|KeltService|*** Service stopped\r\n"));
}

// On a fresh root, the start lays out the key file and the documents folders
// from the shipped data, and the server runs.
TEST_F(ServerProcessTest, AFreshRootIsLaidOutFromTheShippedData)
{
    fs::remove_all(platform::KeltRoot());
    auto server = Start({"-debug"});
    TestClient test;
    ASSERT_TRUE(test.Client().Create());
    ASSERT_NE(test.Client().FindServer(kStartMs), 0u) << server->Stderr();
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);

    ExpectLaidOutRoot();
    EXPECT_THAT(Log(), testing::ContainsRegex("\\|Info\\|KeltService\\|Shipped file copied to '.*/Halvik/"
                                              "Kelt/Translations/service.trans'\r\n"));
}

TEST_F(ServerProcessTest, StopWithoutARunningServerAnswersAtOnce)
{
    EXPECT_EQ(RunCommand({"/STOP"}), 0);
    // Every run of the program starts its log with the system's two lines.
    EXPECT_THAT(Log(), testing::ContainsRegex(
                           "\\|Trace\\|KeltService\\|Used Operating System=[0-9]+\\.[0-9]+\\.[0-9]+ "
                           "SP0\\.0\r\n.*\\|Trace\\|KeltService\\|Process architecture=[0-9]+ "
                           "\\(0=Intel, 6=IA64, 9=AMD64\\.\\.\\.\\)\r\n"));
    EXPECT_THAT(Log(), HasSubstr("|Trace|KeltService|Service is not running\r\n"));
}

TEST_F(ServerProcessTest, InstallAndRemoveWriteAndDeleteTheUnit)
{
    testsupport::TempFolder units("kelt-units");
    const std::map<std::string, std::string> environment{{"KELT_SYSTEMD_UNIT_DIR", units.Path().string()}};
    const fs::path unit = units.Path() / "KeltService.service";
    struct Step {
        const char* command;
        int status;
        bool unitAfter;
    };
    const Step steps[] = {
        {"-install", 0, true},
        {"-install", 1, true},
        {"-remove", 0, false},
        {"-uninstall", 1, false},
    };
    // Installing is the set-up step: it lays out a fresh root.
    fs::remove_all(platform::KeltRoot());
    for (const Step& step : steps) {
        EXPECT_EQ(RunCommand({step.command}, environment), step.status) << step.command;
        EXPECT_EQ(fs::exists(unit), step.unitAfter) << step.command;
        if (step.unitAfter) {
            EXPECT_THAT(testsupport::ReadWholeFile(unit),
                        HasSubstr("\nExecStart=\"" + m_program.string() + "\" -service\n"));
        }
    }
    ExpectLaidOutRoot();
}

TEST_F(ServerProcessTest, HelpShowsTheUsage)
{
    auto help = Start({"-help"});
    ASSERT_EQ(help->WaitForExit(kStopMs), 0);
    EXPECT_EQ(help->Stderr(),
              "KeltService: Halvik Data Server\nUsage: KeltService [-install | -uninstall | -help]\n\n");
}

}  // namespace
