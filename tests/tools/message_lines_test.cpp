// What the console prints for the messages the server sends, built with the
// server's own chunk builders: the reference list and reference events, scanner
// stripes, video frames, unknown kinds, announcements, and the JSON lines of --json.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/messages/chunk.h"
#include "platform/text.h"
#include "references/files/reference_factory.h"
#include "references/holder/reference_holder.h"
#include "tests/support/temp_folder.h"
#include "tools/chunk_line.h"
#include "tools/message_json.h"
#include "tools/message_lines.h"

namespace {

using namespace Halvik::KeltService::APIServer;

// Copies the message out of the chunk, so that helpers can build it in a local chunk and return
// the bytes after that chunk is gone.
std::vector<uint8_t> Bytes(const cChunk& chunk)
{
    return {chunk.Bytes().begin(), chunk.Bytes().end()};
}

// The answer to 5008 as the server builds it: the holder's export of the demo grid
// plate (enabled) and the demo leapfrog (not enabled).
std::vector<uint8_t> DemoReferenceList()
{
    // Declared before the holder, so it is destroyed after it and the holder's file path lies in
    // an existing folder for the holder's whole life.
    const testsupport::TempFolder folder("kelt-console-refs");
    cReferenceHolder holder(folder.Path() / "KELT_TEMP_REFS.txt");
    // The folder is a string literal supplied as a macro by the build and is joined to the file
    // name at compile time.
    auto grid = CreateReferenceFromFile(KELT_REFERENCE_DATA_DIR "/DemoGrid.vaq");
    auto leap = CreateReferenceFromFile(KELT_REFERENCE_DATA_DIR "/DemoLeapfrog.leap");
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a vector.
    EXPECT_TRUE(grid && leap);
    // Has to be set before the move below gives the reference away. Only this one is enabled, so
    // the list shows both states.
    grid->m_bEnabled = 1;
    EXPECT_EQ(holder.AddRef(std::move(grid)), 0u);
    EXPECT_EQ(holder.AddRef(std::move(leap)), 0u);
    std::string text;
    EXPECT_EQ(holder.ExportVarsBlock(&text), 0u);
    cChunk chunk;
    chunk.MakeChunk(KELTCI_RESULT, text.data(), static_cast<uint32_t>(text.size()), 5008, 0);
    return Bytes(chunk);
}

// Its eight bytes all differ, which lets the JSON test below check their order in the payload.
constexpr uint64_t kDemoGridId = 0x3F2504E04F8911D3;

// Builds a reference event with the server's own builder. The item name is written as UTF-16 in
// either case, and MakeReferenceEvent gets the wide flag to choose the form that is sent. Both
// forms have a payload of 528 bytes, so the size cannot tell them apart and the reader needs the
// same flag.
std::vector<uint8_t> ReferenceEvent(uint64_t id, bool locked, int32_t kind, const char* item, bool wide)
{
    sReferenceEvent event{};
    event.qwReferenceId = id;
    event.bLocked = locked ? 1 : 0;
    event.nReferenceKind = kind;
    platform::WriteUtf16Field(item, std::as_writable_bytes(std::span(event.wszName)));
    cChunk chunk;
    chunk.MakeReferenceEvent(event, wide);
    return Bytes(chunk);
}

TEST(ChunkLine, TheReferenceListNamesEveryReferenceWithItsKindAndWhetherItIsEnabled)
{
    // The ids are printed in two ways: the grid locator's in hexadecimal, the leapfrog's in
    // decimal.
    EXPECT_EQ(
        DescribeChunk(DemoReferenceList(), true),
        "1004 KELTCI_RESULT request=5008 (send the references) result=0 (success) size=740 2 references: "
        "\"Demo grid plate\" (grid locator, id 0x3F2504E04F8911D3, enabled); \"Demo leapfrog\" (leapfrog, "
        "id 1772615107042, disabled)");

    // An empty payload is a valid list without entries, not a malformed one.
    cChunk empty;
    empty.MakeChunk(KELTCI_RESULT, nullptr, 0, 5008, 0);
    EXPECT_EQ(
        DescribeChunk(Bytes(empty), true),
        "1004 KELTCI_RESULT request=5008 (send the references) result=0 (success) size=0 no references");

    // The block opens with [SOR] but never closes. The text is 31 bytes long, the size in the line
    // below, and the error names the line where the block starts.
    const std::string broken = "[SOR]\r\n1\r\n1\r\n0\r\n0\r\n[GUID]\r\n0A\r\n";
    cChunk bad;
    bad.MakeChunk(KELTCI_RESULT, broken.data(), static_cast<uint32_t>(broken.size()), 5008, 0);
    EXPECT_EQ(
        DescribeChunk(Bytes(bad), true),
        "1004 KELTCI_RESULT request=5008 (send the references) result=0 (success) size=31 (not a reference "
        "list: the reference block at line 1 has no [EOR])");
}

TEST(ChunkLine, AReferenceEventSaysWhichReferenceLockedOrUnlockedInWords)
{
    // Stands in for the names a client would have learned from a reference list. The ids
    // 1772615107042 and 5 are left out on purpose to reach the wording for unknown references.
    const tReferenceNames names{{kDemoGridId, "Demo grid plate"}, {0x00AB, "Fixture 7"}};
    struct Case {
        std::vector<uint8_t> message;
        bool wide;
        const char* line;
    };
    const char* head = "1006 KELTCI_REFERENCE_EVENT request=0 result=0 size=528";
    // The kinds 1, 4 and 257 print as words and 3 as a bare number. A matched item is mentioned
    // only when its name is not empty. Ids are padded to 16 hex digits, except for a leapfrog,
    // whose id is decimal.
    const Case cases[] = {
        {ReferenceEvent(kDemoGridId, true, 1, "", true), true,
         " locked: grid locator \"Demo grid plate\" (id 0x3F2504E04F8911D3)"},
        {ReferenceEvent(kDemoGridId, false, 1, "", false), false,
         " unlocked: grid locator \"Demo grid plate\" (id 0x3F2504E04F8911D3)"},
        {ReferenceEvent(0x00AB, true, 4, "Clamp \xC3\x98 12", true), true,
         " locked: tool locator \"Fixture 7\" (id 0x00000000000000AB), matched \"Clamp \xC3\x98 12\""},
        {ReferenceEvent(0x00AB, true, 4, "Clamp 12", false), false,
         " locked: tool locator \"Fixture 7\" (id 0x00000000000000AB), matched \"Clamp 12\""},
        {ReferenceEvent(1772615107042, true, 257, "", true), true,
         " locked: leapfrog with id 1772615107042 (not in the reference list)"},
        {ReferenceEvent(5, false, 3, "", true), true,
         " unlocked: kind 3 with id 0x0000000000000005 (not in the "
         "reference list)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeChunk(c.message, c.wide, names), std::string(head) + c.line);

    // A payload of another size keeps the header line.
    cChunk shortEvent;
    // Three bytes cannot be a reference event, so none of its fields may be read. Request and
    // result are not passed and come out as 0.
    shortEvent.MakeChunk(KELTCI_REFERENCE_EVENT, "abc", 3);
    EXPECT_EQ(DescribeChunk(Bytes(shortEvent), true),
              "1006 KELTCI_REFERENCE_EVENT request=0 result=0 size=3");
}

TEST(MessageLines, ReferenceEventsNameTheReferencesOfTheLastList)
{
    // This object keeps the names of the last reference list between calls, which DescribeChunk
    // alone does not. The same lock event is therefore sent before and after the list, and only
    // the second line can give the name.
    cMessageLines lines(true);
    const std::vector<uint8_t> lock = ReferenceEvent(kDemoGridId, true, 1, "", true);
    EXPECT_EQ(lines.OnChunk(lock, 0).text,
              "1006 KELTCI_REFERENCE_EVENT request=0 result=0 size=528 locked: grid locator with id "
              "0x3F2504E04F8911D3 (not in the reference list)");
    EXPECT_TRUE(lines.OnChunk(DemoReferenceList(), 10).bPrinted);
    EXPECT_EQ(
        lines.OnChunk(lock, 20).text,
        "1006 KELTCI_REFERENCE_EVENT request=0 result=0 size=528 locked: grid locator \"Demo grid plate\" "
        "(id 0x3F2504E04F8911D3)");
}

// Makes a stripe of three lines in which the middle one stays invalid, so line count and point
// count differ. The two nValid marks must agree with dwValidLineCount. The exposure of 0.25 is
// exact in binary and prints without rounding noise.
std::unique_ptr<sMachineState> StripeRecord()
{
    auto record = std::make_unique<sMachineState>();
    record->ScannerHeader.dwLineCount = 3;
    record->ScannerHeader.dwValidLineCount = 2;
    record->ScannerHeader.fExposureTime = 0.25f;
    record->ScannerHeader.dwFrameWord = 0x12;
    record->ScannerLines[0].nValid = 1;
    record->ScannerLines[2].nValid = 1;
    return record;
}

TEST(ChunkLine, ScannerStripesGiveTheirLinesPointsExposureAndFrame)
{
    const auto record = StripeRecord();
    cChunk points;
    // Bind takes a bare pointer, so the record has to stay alive until the chunk has been made.
    points.Bind(KELTCI_SCANNER_DATA, record.get());
    ASSERT_TRUE(points.MakeScannerData());
    EXPECT_EQ(DescribeChunk(Bytes(points), true),
              "1003 KELTCI_SCANNER_DATA request=0 result=0 size=484 stripe of 2 points, exposure time 0.25, "
              "frame word 0x00000012");

    cChunk raw;
    raw.Bind(KELTCI_PRIV_SCANNER_DATA, record.get());
    ASSERT_TRUE(raw.MakePrivScannerData());
    // The same record gives 426048 bytes here against 484 above: the raw message carries the
    // lines, valid or not, so its text gives the line count as well as the points.
    EXPECT_EQ(
        DescribeChunk(Bytes(raw), true),
        "5011 KELTCI_PRIV_SCANNER_DATA request=0 result=0 size=426048 stripe of 3 lines, 2 points, exposure "
        "time 0.25, frame word 0x00000012");
}

TEST(MessageLines, StripesThatComeFastArePrintedOneInN)
{
    const auto record = StripeRecord();
    cChunk chunk;
    chunk.Bind(KELTCI_SCANNER_DATA, record.get());
    ASSERT_TRUE(chunk.MakeScannerData());
    const std::vector<uint8_t> stripe = Bytes(chunk);
    // The plain description is the expected text of each step, with the suffix added where one is
    // due.
    const std::string line = DescribeChunk(stripe, true);

    cMessageLines lines(true);
    constexpr uint32_t kInterval = cMessageLines::kStripeLineIntervalMs;
    struct Step {
        uint32_t tick;
        bool printed;
        std::string suffix;
    };
    // The first stripe prints, the next two fall within the interval and are held back, and the
    // one at exactly the full interval prints with "1 in 3": two held back plus itself. Nothing is
    // held back before the last step, so it has no suffix.
    const Step steps[] = {
        {1000, true, ""},
        {1000 + kInterval - 1, false, ""},
        {1000 + kInterval / 2, false, ""},
        {1000 + kInterval, true, " (1 in 3)"},
        {1000 + 3 * kInterval, true, ""},
    };
    for (const Step& step : steps) {
        const auto result = lines.OnChunk(stripe, step.tick);
        EXPECT_EQ(result.bPrinted, step.printed) << step.tick;
        // The text is filled in even when the line is not to be printed, so a caller must look at
        // bPrinted and not at whether the text is empty.
        EXPECT_EQ(result.text, line + step.suffix) << step.tick;
    }
}

// Puts the image right behind the video header, as one payload. The size in the chunk line
// therefore counts both: 22 image bytes give 286, so the header takes 264.
std::vector<uint8_t> VideoFrame(const std::vector<uint8_t>& image, int32_t value)
{
    sVideoFrameHeader header{};
    header.nRequestValue = value;
    header.dwImageSize = static_cast<uint32_t>(image.size());
    cChunk chunk;
    chunk.MakeChunk(KELTCI_VIDEO_FRAME, &header, sizeof header, image.data(),
                    static_cast<uint32_t>(image.size()));
    return Bytes(chunk);
}

// A JPEG frame segment stores the height before the width, so a reader that mixed them up would
// print 480 x 640.
TEST(ChunkLine, VideoFramesGiveTheImageFormatAndSize)
{
    // JPEG: start of image, an application segment, then a baseline frame 640 x 480.
    const std::vector<uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J',  'F',  0xFF, 0xC0, 0x00,
                                    0x0B, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x01, 0x01, 0x11, 0x00, 0xFF};
    std::vector<uint8_t> bmp(54);
    bmp[0] = 'B';
    bmp[1] = 'M';
    const int32_t width = 320, height = -240;  // rows from the top
    // A BMP has its width at byte 18 and its height at byte 22. A negative height marks rows
    // stored from the top, and the line must show its absolute value, 240.
    std::memcpy(&bmp[18], &width, 4);
    std::memcpy(&bmp[22], &height, 4);
    // A JPEG whose segments end before any frame.
    const std::vector<uint8_t> cut{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40, 0x00};

    struct Case {
        std::vector<uint8_t> message;
        const char* fields;
    };
    // The cut JPEG is still recognised by its start, but its line has no dimensions. An unknown
    // format keeps its byte count and value.
    const Case cases[] = {
        {VideoFrame(jpeg, 0), "size=286 JPEG image 640 x 480, 22 bytes, value 0"},
        {VideoFrame(bmp, 7), "size=318 BMP image 320 x 240, 54 bytes, value 7"},
        {VideoFrame(cut, 0), "size=271 JPEG image, 7 bytes, value 0"},
        {VideoFrame({'G', 'I', 'F'}, 0), "size=267 image of an unknown format, 3 bytes, value 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeChunk(c.message, true),
                  std::string("1020 KELTCI_VIDEO_FRAME request=0 result=0 ") + c.fields);
}

TEST(MessageLines, UnknownKindsArePrintedWithTheirNumberAndSize)
{
    cChunk chunk;
    chunk.MakeChunk(4242, "xyz", 3);
    cMessageLines lines(true);
    const auto line = lines.OnChunk(Bytes(chunk), 0);
    EXPECT_TRUE(line.bPrinted);
    EXPECT_EQ(line.text, "4242 (unknown type) request=0 result=0 size=3");
}

TEST(MessageLines, TheAnnouncementIsPrintedOnceAndThenCounted)
{
    cMessageLines lines(true);
    // The count can be asked for before anything has arrived.
    EXPECT_EQ(lines.AnnouncementCount(), "(0 announcements of the server received)");
    EXPECT_EQ(
        lines.OnAnnouncement(0xdda01ee7),
        "announcement KELT_SERVERAVAILABLE server=0xdda01ee7 (the server says this once a second; the later "
        "ones are counted)");
    // Later announcements return nothing to print but are still counted, so the total below is 3
    // with the first one included.
    EXPECT_FALSE(lines.OnAnnouncement(0xdda01ee7));
    EXPECT_FALSE(lines.OnAnnouncement(0xdda01ee7));
    EXPECT_EQ(lines.AnnouncementCount(), "(3 announcements of the server received)");
}

TEST(MessageJson, EveryMessageIsOneJsonLineWithItsWholePayload)
{
    const std::vector<uint8_t> event = ReferenceEvent(kDemoGridId, true, 1, "", true);
    // The \xFF is not valid UTF-8, which nlohmann::json by default refuses to write by throwing an
    // exception.
    const std::string text = ChunkJson(event, 1234, "the line \xFF");
    // With one message per line, a line break inside the text would split a record for whoever
    // reads the file line by line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["ms"], 1234);
    EXPECT_EQ(json["type"], 1006);
    EXPECT_EQ(json["kind"], "KELTCI_REFERENCE_EVENT");
    EXPECT_EQ(json["request"], 0);
    EXPECT_EQ(json["result"], 0);
    EXPECT_EQ(json["size"], 528);
    EXPECT_EQ(json["line"], "the line \xEF\xBF\xBD");  // a byte that is not UTF-8 is replaced
    const std::string payload = json["payload"];
    // Two hex digits per byte of the payload alone, as the chunk header's fields have keys of
    // their own.
    ASSERT_EQ(payload.size(), 2 * 528u);
    // The id 0x3F2504E04F8911D3 goes out lowest byte first, d3 11 89 4f e0 04 25 3f, and 01 00
    // begins what follows it.
    EXPECT_EQ(payload.substr(0, 20), "d311894fe004253f0100");

    // A message too short for a header has no type or size to report, so its raw bytes are kept
    // instead. Comparing parsed objects leaves the order of the keys open.
    const auto broken = nlohmann::json::parse(ChunkJson(std::vector<uint8_t>{0x01, 0xAB}, 5, "short"));
    EXPECT_EQ(broken, nlohmann::json::parse(R"({"ms":5,"bytes":"01ab","line":"short"})"));

    // Compared as text, so the key order counts here. The server value is written in decimal: 0x10
    // becomes 16.
    EXPECT_EQ(AnnouncementJson(0x10, 7), R"({"ms":7,"announcement":"KELT_SERVERAVAILABLE","server":16})");
}

}  // namespace
