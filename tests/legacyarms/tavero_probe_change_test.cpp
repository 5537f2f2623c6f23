// The Tavero probe change (a listed probe, a one-wire probe's memory, the backup
// copy) and the probe specs requests of the clients.

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "arm/transport/orx_crc.h"
#include "foundation/log/log.h"
#include "foundation/log/zenlog.h"
#include "foundation/operator/ui_services.h"
#include "movers/mover_operations.h"
#include "platform/text.h"
#include "tests/legacyarms/armspecs_test_reader.h"
#include "tests/legacyarms/tavero_fixture.h"
#include "tests/support/test_translations.h"

namespace taverotest {
namespace {

// Most significant byte first: the last two bytes make the probe id 0x5678.
constexpr std::array<uint8_t, 8> kOneWireId{0, 0, 0, 0, 0, 0, 0x56, 0x78};
// The same id as 16 hex digits, padded with zeros. It is the extension of the probe's file in both
// folders.
constexpr const char* kOneWireText = "0000000000005678";

// The memory of a version-0 ball probe of 3 mm, 70 mm long.
std::vector<uint8_t> BallProbeMemory()
{
    // Byte 0 holds the format, bytes 1 to 4 the data length, bytes 5 and 6 the CRC. The data start
    // at byte 32, and with a length of 60 they end at byte 91.
    std::vector<uint8_t> memory(512, 0);
    const uint32_t length = 60;
    // The format that the mover can read. Tests put 1 here to make the memory unusable.
    memory[0] = 2;
    std::memcpy(&memory[1], &length, 4);
    const float reals[] = {0.5f, -0.5f, 70.0f, 3.0f};
    // The values start 7 bytes into the data, at an offset that does not suit a float, hence the
    // copy by bytes. The last two are the length 70 and the diameter 3 that the tests look for.
    std::memcpy(&memory[39], reals, sizeof reals);
    // Taken over the data alone, so it has to come after the values are in place. A later change
    // in bytes 32 to 91 makes it wrong, which the bad-memory test uses.
    const uint16_t crc = ComputeCrc16Aug(std::span(memory).subspan(32, length));
    memory[5] = static_cast<uint8_t>(crc);
    memory[6] = static_cast<uint8_t>(crc >> 8);
    return memory;
}

// Records the scripts started.
class cRecordingScriptRunner : public ui::IScriptRunner {
public:
    // Starts nothing and reports success. The kinds list shows which scripts were asked for, and
    // how often.
    ResultCode ExecuteScript(const ui::sScriptRequest& request, int32_t, int32_t, bool, int32_t, int32_t,
                             uint32_t, int32_t) override
    {
        kinds.push_back(request.nKind);
        return 0;
    }
    std::vector<int32_t> kinds;
};

// A tab probe file of a 3 mm ball probe, 90 mm long, as an operator picks it.
constexpr const char* kOperatorsProbeFile =
    "Version\t1\r\nType\t0\r\nPCOD\t5\r\nPLOC\t1\r\nDescription\tBALL 3\r\n"
    "Dx\t0.5\r\nDy\t0\r\nDz\t90\r\nDiameter\t3\r\n";

class TaveroProbeChangeTest : public TaveroTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the suite folder and the settings that the lines below and
        // the tests build on.
        TaveroTest::SetUp();
        testsupport::LoadTestTranslations({10014, 30032, 30033, 32001}, "tavero-change.trans");
        // Set before a test makes its mover, because the mover is built from this context.
        context.pScriptRunner = &scripts;
        // Holds the backup copies of the probe files. Tests write into it before a mover exists,
        // and opening a file would not create the folder.
        std::filesystem::create_directories(suite / "armdata.s6x");
    }
    // A connected mover that has made probe `probe` current.
    std::unique_ptr<CTavero> Mounted(int16_t probe)
    {
        // Queued before connecting, so that the one cycle below already sees the probe number and
        // makes the change.
        sTaveroArmReport report;
        report.nProbeNumber = probe;
        arm->QueueReport(report);
        auto mover = Connected();
        Cycle(*mover);
        return mover;
    }
    static std::string Bytes(const std::filesystem::path& path)
    {
        // Binary, so that the \r\n line ends can be compared. A missing file reads as an empty
        // string, so two equal results mean something only once one of them is known to have
        // content.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Builds a client's request by its byte offsets: operation at 0, diameter at 8, length at 16,
    // id at 24 and name at 118. The tests use operation 1 for an update, 2 for a delete, 4 to
    // suspend and 5 to resume the one-wire polling.
    static std::vector<std::byte> Record(int32_t operation, uint64_t id, double diameter = 0,
                                         double length = 0, std::u16string name = u"")
    {
        std::vector<std::byte> record(kProbeSpecsRecordSize);
        std::memcpy(record.data(), &operation, 4);
        std::memcpy(record.data() + 8, &diameter, 8);
        std::memcpy(record.data() + 16, &length, 8);
        std::memcpy(record.data() + 24, &id, 8);
        // The record starts out as zeros, which end the name. The length is not checked here: a
        // name may have at most 115 UTF-16 units, the room from byte 118 to byte 348.
        std::memcpy(record.data() + 118, name.data(), name.size() * 2);
        return record;
    }
    // A connected mover whose one-wire probe has neither a usable memory nor a backup.
    std::unique_ptr<CTavero> WithAnUnknownOneWireProbe()
    {
        std::vector<uint8_t> memory = BallProbeMemory();
        memory[0] = 1;  // another format
        arm->SetOneWireProbe(kOneWireId, memory);
        return Connected();
    }
    std::filesystem::path OperatorsFile()
    {
        const std::filesystem::path chosen = folder.Path() / "chosen.txt";
        std::ofstream(chosen, std::ios::binary) << kOperatorsProbeFile;
        return chosen;
    }

    cRecordingScriptRunner scripts;
};

TEST_F(TaveroProbeChangeTest, AListedProbeBecomesCurrentWithItsDescriptor)
{
    auto mover = Mounted(12);
    const sCurrentProbe& probe = mover->CurrentProbe();
    EXPECT_EQ(probe.qwProbeId, 12u);
    EXPECT_EQ(probe.nProbeType, 1);
    EXPECT_EQ(probe.strProbeName, "Tube 12");
    // Comes from the line "Result= 0.0100" above the $$ of the probe file.
    EXPECT_FLOAT_EQ(probe.fQualificationValue, 0.01f);
    EXPECT_EQ(probe.nListIndex, 2);  // after the reference probe and probe 1
    sTaveroProbeDescriptor descriptor;
    // The probe data are raw bytes; copying them into a descriptor avoids reading them through a
    // pointer of another type.
    std::memcpy(&descriptor, probe.ProbeData.bytes.data(), sizeof descriptor);
    EXPECT_EQ(+descriptor.dwSize, 208u);
    EXPECT_EQ(+descriptor.qwProbeCode, 12u);
    EXPECT_EQ(+descriptor.btValid, 1);
    EXPECT_FLOAT_EQ(descriptor.fResult, 0.01f);
    // The length is PLTH and the diameter below is BMDR of the file probe.12.
    EXPECT_FLOAT_EQ(descriptor.fLength, 150);
    EXPECT_FLOAT_EQ(descriptor.fDiameter, 12);
    EXPECT_EQ(+descriptor.Header.Type, 1);
    EXPECT_EQ(+descriptor.Header.size, 88u);
    // A probe known by its number is looked up in the list, without reading a one-wire memory.
    EXPECT_EQ(arm->CallCount("ReadOneWireProbeData"), 0);
}

TEST_F(TaveroProbeChangeTest, AOneWireProbesMemoryGivesItsFileInBothFolders)
{
    // Has to be set before connecting, since the arm is asked for a one-wire id at that time and
    // the answer decides whether OneWire is true.
    arm->SetOneWireProbe(kOneWireId, BallProbeMemory());
    auto mover = Connected();
    ASSERT_TRUE(mover->OneWire());
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 0x5678u);
    const std::string file = Bytes(suite / "armdata" / (std::string("probe.") + kOneWireText));
    // The 6 after BALL is not the diameter: this probe measures 3 mm and still gets BALL 6.
    EXPECT_NE(file.find("BALL 6\r\nPCOD 0 1.000000\r\n"), std::string::npos) << file;
    EXPECT_EQ(Bytes(suite / "armdata.s6x" / (std::string("probe.") + kOneWireText)), file);
    // The model lists the new probe.
    uint32_t count = 0;
    std::vector<sProbeInfo> probes;
    ASSERT_EQ(mover->GetAvailableProbesW(count, probes), 0u);
    // Two entries, although armdata holds probe.1, probe.12 and the new file: with a one-wire
    // probe, not each file in the folder is listed.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(+probes[1].qwProbeId, 0x5678u);
    EXPECT_DOUBLE_EQ(probes[1].dSecondValue, 70);
    // The file has no name: the probe is current under its type's name.
    EXPECT_EQ(mover->CurrentProbe().qwProbeId, 0x5678u);
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(state.ProbeInfo.wszProbeName))), "Ball Probe");
    EXPECT_DOUBLE_EQ(state.ProbeInfo.dDiameter, 3);
    EXPECT_DOUBLE_EQ(state.ProbeInfo.dSecondValue, 70);
}

TEST_F(TaveroProbeChangeTest, ABadMemoryFallsBackToTheBackupCopy)
{
    std::vector<uint8_t> memory = BallProbeMemory();
    // Flips one bit inside the first value. Format and length stay valid, so the CRC is the one
    // check that can refuse this memory.
    memory[40] ^= 1;  // CRC error
    arm->SetOneWireProbe(kOneWireId, memory);
    // Spelt "Probe." while the mover writes "probe.", so the backup must be found whatever the
    // case of its name.
    std::ofstream(suite / "armdata.s6x" / (std::string("Probe.") + kOneWireText), std::ios::binary)
        << "Serial Number :\r\n$$\r\nNAME Backup\r\nBALL 6\r\nPCOD 0 1\r\nPLTH 1 80\r\nPDIA 1 4\r\n";
    auto mover = Connected();
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 0x5678u);
    EXPECT_EQ(mover->CurrentProbe().strProbeName, "Backup");
    // The backup is also brought back into armdata, not just read where it lies.
    EXPECT_TRUE(std::filesystem::exists(suite / "armdata" / (std::string("probe.") + kOneWireText)));
}

TEST_F(TaveroProbeChangeTest, WithoutAnyFileTheProbeChangeFails)
{
    std::vector<uint8_t> memory = BallProbeMemory();
    memory[0] = 1;  // another format
    arm->SetOneWireProbe(kOneWireId, memory);
    // This mover has the fixture's dialogs, so the question for a probe file stays open and the
    // one cycle below runs beside it.
    auto mover = Connected();
    sMachineState state{};
    // The positions go on without a probe.
    EXPECT_TRUE(mover->GetData(&state));
    EXPECT_EQ(mover->CurrentProbe().qwProbeId, 0u);
}

TEST_F(TaveroProbeChangeTest, TheOperatorsProbeFileIsAskedForWithoutHoldingUpTheCycles)
{
    auto mover = WithAnUnknownOneWireProbe();
    sMachineState state{};
    // Asked once; the positions go on without a probe while the question is open,
    // and the change is not tried again meanwhile.
    EXPECT_TRUE(mover->GetData(&state));
    // Counted after the first cycle, which did read the memory; the five cycles that follow must
    // not add to it.
    const int memoryReads = arm->CallCount("ReadOneWireProbeData");
    for (int cycle = 0; cycle < 5; ++cycle) EXPECT_TRUE(mover->GetData(&state));
    EXPECT_EQ(arm->CallCount("ReadOneWireProbeData"), memoryReads);
    EXPECT_EQ(mover->CurrentProbe().qwProbeId, 0u);
    EXPECT_EQ(dialogs.probeFileMessages, std::vector<std::string>{"T32001"});
    // Answers the open question. The mover finds the answer at its next cycle, and that same cycle
    // finishes the change and reports the new id.
    dialogs.probeFile.set_value(OperatorsFile().string());
    ASSERT_TRUE(mover->GetData(&state));
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 0x5678u);
    EXPECT_EQ(mover->CurrentProbe().qwProbeId, 0x5678u);
    const std::string file = Bytes(suite / "armdata" / (std::string("probe.") + kOneWireText));
    // The description of the chosen file becomes the NAME line, and its type 0 becomes the BALL
    // line.
    EXPECT_NE(file.find("NAME BALL 3\r\nBALL 6\r\n"), std::string::npos) << file;
    EXPECT_EQ(Bytes(suite / "armdata.s6x" / (std::string("probe.") + kOneWireText)), file);

    // Not calibrated: the operator is asked, and the cycles go on meanwhile.
    EXPECT_EQ(dialogs.yesNoMessages, std::vector<std::string>{"T30033"});
    ASSERT_TRUE(mover->GetData(&state));
    EXPECT_TRUE(scripts.kinds.empty());
    dialogs.yesNo.set_value(true);
    ASSERT_TRUE(mover->GetData(&state));
    // The script starts in the first cycle after the Yes. The answer is then used up, so the next
    // cycle must not start it again.
    EXPECT_EQ(scripts.kinds, std::vector<int32_t>{ui::kScriptKindProbeCalibration});
    ASSERT_TRUE(mover->GetData(&state));
    EXPECT_EQ(scripts.kinds.size(), 1u);
    EXPECT_EQ(dialogs.probeFileMessages.size(), 1u);
}

TEST_F(TaveroProbeChangeTest, ACancelledProbeFileQuestionFailsTheChangeAndALaterAttemptAsksAgain)
{
    auto mover = WithAnUnknownOneWireProbe();
    sMachineState state{};
    EXPECT_TRUE(mover->GetData(&state));
    // No value stands for a cancelled question. The cycle that picks it up fails the change and
    // starts the waiting time.
    dialogs.probeFile.set_value(std::nullopt);
    EXPECT_TRUE(mover->GetData(&state));
    EXPECT_EQ(mover->CurrentProbe().qwProbeId, 0u);
    EXPECT_FALSE(std::filesystem::exists(suite / "armdata" / (std::string("probe.") + kOneWireText)));
    // Not asked again at every cycle: only once the change is due again.
    clock.Advance(std::chrono::milliseconds(CTavero::kProbeChangeRetryMs - 1));
    EXPECT_TRUE(mover->GetData(&state));
    EXPECT_EQ(dialogs.probeFileMessages.size(), 1u);
    // Now exactly kProbeChangeRetryMs have passed since the failure, and that is enough; one
    // millisecond less was not.
    clock.Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(mover->GetData(&state));
    EXPECT_EQ(dialogs.probeFileMessages.size(), 2u);
}

TEST_F(TaveroProbeChangeTest, WithoutADesktopTheProbeChangeFailsOnceAndIsTriedAgainLater)
{
    std::vector<uint8_t> memory = BallProbeMemory();
    memory[0] = 1;  // another format
    arm->SetOneWireProbe(kOneWireId, memory);
    // No dialogs are given, so there is nobody to ask. The change fails at once and no question
    // stays open.
    sTaveroOptions options;
    options.makeArm = [this] { return std::make_unique<CVelcx>(arm); };
    CTavero mover(context, std::move(options));
    ASSERT_EQ(mover.PreparePCMM(settings), 0u) << LastError(mover);
    // Switched on after the connection, so that the counts below cover the five cycles alone. The
    // log is global, which is why it is switched off again for the tests that follow.
    GlobalZenlog().SetMemoryLog(true, 200);
    sMachineState state{};
    for (int cycle = 0; cycle < 5; ++cycle) EXPECT_TRUE(mover.GetData(&state));
    std::string log;
    GlobalZenlog().GetMemoryLog(log);
    GlobalZenlog().SetMemoryLog(false, 0);
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        // Moves on by one character after each hit, so that one text found twice counts twice.
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
        return found;
    };
    // The fake clock stands still during the five cycles, so after the first failure the change
    // does not become due again and is not logged again.
    EXPECT_EQ(count("Probe change failed"), 1u) << log;
    EXPECT_EQ(count("No probe file for probe 0000000000005678"), 1u) << log;
    EXPECT_EQ(mover.CurrentProbe().qwProbeId, 0u);
    // The probe's memory is readable now: the change runs again once it is due.
    arm->SetOneWireProbe(kOneWireId, BallProbeMemory());
    ASSERT_TRUE(mover.GetData(&state));
    // A readable memory does not shorten the wait: the clock has not moved yet, so this cycle
    // still has no probe.
    EXPECT_EQ(mover.CurrentProbe().qwProbeId, 0u);
    clock.Advance(std::chrono::milliseconds(CTavero::kProbeChangeRetryMs));
    ASSERT_TRUE(mover.GetData(&state));
    EXPECT_EQ(mover.CurrentProbe().qwProbeId, 0x5678u);
}

TEST_F(TaveroProbeChangeTest, ProbeSpecsRequests)
{
    auto mover = Mounted(12);
    struct Case {
        const char* what;
        std::vector<std::byte> record;
        ResultCode result;
    };
    // An update must name the probe that is mounted. Probe 12 is, so the updates for id 0 and for
    // the existing probe 1 both fail with 0x25145E00. An unknown operation has its own code,
    // 0x25145E02.
    const Case cases[] = {
        {"suspend", Record(4, 0), 0},           {"resume", Record(5, 0), 0},
        {"no probe", Record(1, 0), 0x25145E00}, {"not mounted", Record(1, 1, 3, 50, u"X"), 0x25145E00},
        {"unknown", Record(7, 12), 0x25145E02},
    };
    for (const Case& c : cases) EXPECT_EQ(mover->UpdateProbeSpecs(c.record), c.result) << c.what;
    // The table ended with polling resumed, so the two requests are repeated here to see the flag
    // change in both directions.
    EXPECT_EQ(mover->UpdateProbeSpecs(Record(4, 0)), 0u);
    EXPECT_TRUE(mover->OneWirePollingSuspended());
    EXPECT_EQ(mover->UpdateProbeSpecs(Record(5, 0)), 0u);
    EXPECT_FALSE(mover->OneWirePollingSuspended());
}

TEST_F(TaveroProbeChangeTest, AnUpdateRewritesTheProbeFileUncalibrated)
{
    auto mover = Mounted(12);
    ASSERT_EQ(mover->UpdateProbeSpecs(Record(1, 12, 14, 160, u"New tube")), 0u);
    const std::string file = Bytes(suite / "armdata" / "probe.12");
    // Searching backwards from position 0 matches the start of the file alone. The result is now
    // the first line, and -1 marks the probe as not calibrated.
    EXPECT_EQ(file.rfind("Result= -1.0000\r\n", 0), 0u) << file;
    EXPECT_NE(file.find("NAME New tube\r\nBEAM 16\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("PLTH 1 160.00000000000000\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("BMDR 1 14.00000000000000\r\n"), std::string::npos) << file;
    // The request has no such value, so 1.5 is carried over from the old file. Numbers have 14
    // decimals in a field of 17 characters: 1.5 gets one extra blank, 14 fills the field and 160
    // runs one character over.
    EXPECT_NE(file.find("B1RX 1  1.50000000000000\r\n"), std::string::npos) << file;
    uint32_t count = 0;
    std::vector<sProbeInfoA> probes;
    ASSERT_EQ(mover->GetAvailableProbesA(count, probes), 0u);
    ASSERT_EQ(count, 4u);
    // The list for narrow text gives the name in capitals, while the file keeps it as the client
    // sent it.
    EXPECT_STREQ(probes[2].szProbeName, "NEW TUBE");
    EXPECT_FLOAT_EQ(taveroentry::GetResult(probes[2].dwProbeWord), -1);
    // The arm holds the rewritten file.
    const std::vector<armspecstest::NamedFile> stored = armspecstest::Decode(arm->Armspecs());
    // Compares the stored copy by its path within the suite folder and by its whole content, so an
    // update that reached just the local file would show.
    EXPECT_NE(std::find(stored.begin(), stored.end(), armspecstest::NamedFile("\\armdata\\probe.12", file)),
              stored.end());
    // The next cycle identifies the probe again.
    EXPECT_EQ(+Cycle(*mover).ProbeInfo.qwProbeId, 12u);
    // The operator is asked whether to calibrate it; No starts nothing.
    EXPECT_EQ(dialogs.yesNoMessages, std::vector<std::string>{"T30033"});
    // Answered with No, the question is closed, and the cycle below must not start a calibration.
    dialogs.yesNo.set_value(false);
    Cycle(*mover);
    EXPECT_TRUE(scripts.kinds.empty());
}

// A client's name with line feeds and other control characters stays on the
// NAME line: it can never add a line such as a calibration result.
TEST_F(TaveroProbeChangeTest, AnUpdatedNameNeverAddsLinesToTheProbeFile)
{
    auto mover = Mounted(12);
    ASSERT_EQ(mover->UpdateProbeSpecs(Record(1, 12, 14, 160, u"Plain")), 0u);
    // The same update with a harmless name gives the number of lines that the second file has to
    // match.
    const std::string plain = Bytes(suite / "armdata" / "probe.12");
    Cycle(*mover);  // the probe is identified again
    // Here the first line feed drops out and the three other control characters become blanks,
    // which leaves "AB RESULT= 0.0100 C " on the NAME line.
    ASSERT_EQ(mover->UpdateProbeSpecs(Record(1, 12, 14, 160, u"A\nB\nRESULT= 0.0100\rC\x01")), 0u);
    const std::string file = Bytes(suite / "armdata" / "probe.12");
    EXPECT_NE(file.find("\r\nNAME AB RESULT= 0.0100 C \r\nBEAM 16\r\n"), std::string::npos) << file;
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), std::count(plain.begin(), plain.end(), '\n'))
        << file;
    // The file's own result line is the first one and has no line feed before it, so it can't
    // match here.
    EXPECT_EQ(file.find("\nRESULT="), std::string::npos) << file;
}

TEST_F(TaveroProbeChangeTest, ADeleteRemovesBothFilesAndTheComponent)
{
    // The backup is named in capitals, so the delete has to find it without regard to case.
    std::filesystem::copy_file(suite / "armdata" / "probe.1", suite / "armdata.s6x" / "PROBE.1");
    auto mover = Mounted(12);
    // Probe 12 is mounted and probe 1 is deleted: unlike an update, a delete does not need its
    // probe to be mounted.
    ASSERT_EQ(mover->UpdateProbeSpecs(Record(2, 1)), 0u);
    EXPECT_FALSE(std::filesystem::exists(suite / "armdata" / "probe.1"));
    EXPECT_FALSE(std::filesystem::exists(suite / "armdata.s6x" / "PROBE.1"));
    // Loads the model anew before counting. It lists three probes, one fewer than the four of the
    // update test, so the probe is gone from the stored model too.
    ASSERT_EQ(mover->Kinetra_Init(), 0u);
    uint32_t count = 0;
    std::vector<sProbeInfo> probes;
    ASSERT_EQ(mover->GetAvailableProbesW(count, probes), 0u);
    EXPECT_EQ(count, 3u);
}

TEST_F(TaveroProbeChangeTest, AFailureAfterTheModelCallsIsReported)
{
    auto mover = Mounted(50);  // the reference probe: index 0, which may not be changed
    ASSERT_EQ(mover->CurrentProbe().qwProbeId, 50u);
    // The probe is the mounted one, so the request gets past that check and is refused later
    // because of its list index. The client sees the same code as for a probe that is not mounted.
    EXPECT_EQ(mover->UpdateProbeSpecs(Record(1, 50, 15, 40, u"Ref")), 0x25145E00u);
}

TEST_F(TaveroProbeChangeTest, AChangeThatTheArmDoesNotStoreIsAFailure)
{
    auto mover = Mounted(12);
    arm->FailCall("SaveArmspecsToArm");
    EXPECT_EQ(mover->UpdateProbeSpecs(Record(2, 1)), 0x25145E00u);
    // The file is already gone when storing to the arm fails, and it is not put back. The failure
    // code therefore does not mean that nothing was changed.
    EXPECT_FALSE(std::filesystem::exists(suite / "armdata" / "probe.1"));
}

TEST(TaveroProbeSpecsRecord, TheNameIsReadWithinItsField)
{
    std::vector<std::byte> record(kProbeSpecsRecordSize, std::byte{0x41});  // no terminator anywhere
    const sProbeSpecsUpdate update = sProbeSpecsUpdate::FromRecord(record);
    // Each pair of 0x41 bytes is one UTF-16 unit, so a name that stops at the end of its field has
    // 115 of them. It is converted back first, because its length in UTF-8 would count bytes.
    EXPECT_EQ(platform::Utf8ToUtf16(update.strName).size(), (348u - 118u) / 2);
}

}  // namespace
}  // namespace taverotest
