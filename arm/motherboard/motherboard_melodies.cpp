// The arm's melodies: storing the melody file's melodies in the arm ('m') and
// playing a stored or a custom melody ('p').
#include <string>

#include "arm/arm_result_codes.h"
#include "arm/motherboard/motherboard.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

constexpr std::size_t kMaxSoundsValues = 400;
constexpr std::size_t kMelodiesHeaderSize = 5;
constexpr std::size_t kNoteSize = 4;
constexpr uint8_t kCustomMelody = 255;
constexpr uint8_t kMaxCustomNotes = 100;

// The flag byte is 1 when the caller's flag is false.
uint8_t FlagByte(bool flag)
{
    return flag ? 0 : 1;
}

}  // namespace

void COrxMotherboard::SetMelodyFilePath(std::string path)
{
    std::lock_guard lock(m_csCommand);
    m_sMelodyFilePath = std::move(path);
}

bool COrxMotherboard::CreateMelodiesRequest(std::vector<uint8_t>& request)
{
    request.clear();
    return RunOperation("COrxMotherboard::CreateMelodiesRequest", __LINE__, 0, 0, [&] {
        std::unique_ptr<IIniReader> ini = m_options.iniReaderFactory(m_sMelodyFilePath);
        if (!ini) RaiseError("Cannot open the melody file '%s'", m_sMelodyFilePath);
        int32_t count = 0;
        ini->ReadLong("General", "NbMelodies", count, true);
        if (count < 0) Fail(armcode::kBadArgument, platform::Format("Bad number of melodies (%ld)", count));
        if (static_cast<uint32_t>(count) > kMaxMelodies) Fail(armcode::kTooManyElements, "Too many melodies");

        std::vector<uint8_t> buffer(kMelodiesRequestCapacity);
        const auto needRoom = [&](std::size_t at) {
            if (at + kNoteSize > kMelodiesRequestCapacity)
                Fail(armcode::kInsufficientBuffer,
                     platform::Format("Buffer overflow, current=%lu, max=%lu", at, kMelodiesRequestCapacity));
        };
        std::size_t notesAt = kMelodiesHeaderSize + kNoteSize * static_cast<std::size_t>(count);
        for (int32_t i = 0; i < count; ++i) {
            const std::string section = "Melody" + std::to_string(i);
            std::string description;
            int32_t parameters = 0;
            std::array<int32_t, kMaxSoundsValues> sounds{};
            ini->ReadString(section, "Description", description, true);
            ini->ReadLong(section, "Parameters", parameters, true);
            const uint32_t values = ini->ReadLongList(section, "Sounds", sounds, true);
            if (values % 3 != 0) RaiseError("Bad number of elements read");

            const std::size_t descriptorAt = kMelodiesHeaderSize + kNoteSize * static_cast<std::size_t>(i);
            needRoom(descriptorAt);
            // The offset of the melody's first note counts from byte 4 of the request.
            PutLe16(std::span(buffer).subspan(descriptorAt).first<2>(), static_cast<uint16_t>(notesAt - 4));
            buffer[descriptorAt + 2] = static_cast<uint8_t>(values / 3);
            buffer[descriptorAt + 3] = static_cast<uint8_t>(parameters);
            for (uint32_t v = 0; v < values; v += 3) {
                needRoom(notesAt);
                PutLe16(std::span(buffer).subspan(notesAt).first<2>(), static_cast<uint16_t>(sounds[v]));
                buffer[notesAt + 2] = static_cast<uint8_t>(sounds[v + 1]);
                buffer[notesAt + 3] = static_cast<uint8_t>(sounds[v + 2]);
                notesAt += kNoteSize;
            }
        }
        PutLe16(std::span(buffer).first<2>(), static_cast<uint16_t>(notesAt));
        buffer[2] = 'm';
        buffer[3] = 0;
        buffer[4] = static_cast<uint8_t>(count);
        buffer.resize(notesAt);
        request = std::move(buffer);
        return true;
    });
}

bool COrxMotherboard::SendMelodies()
{
    return RunOperation("COrxMotherboard::SendMelodies", __LINE__, ORX_OP_SEND_MELODIES, 0, [&] {
        m_dwNbMelodies = 0;
        std::vector<uint8_t> request;
        if (!CreateMelodiesRequest(request)) RaiseError("CreateMelodiesRequest -> FALSE");
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'M')) FailRequest();
        if (!AnalyseRequestReturnCode(answer[4])) return false;
        m_dwNbMelodies = request[4];
        return true;
    });
}

bool COrxMotherboard::PlayStoredMelody(uint8_t index, uint8_t volume, bool flag)
{
    return RunOperation("COrxMotherboard::PlayStoredMelody", __LINE__, ORX_OP_PLAY_STORED_MELODY, 0, [&] {
        m_dwLastErrorCode = armcode::kBadArgument;
        if (index >= m_dwNbMelodies)
            RaiseError("MelodyIndexToPlay (%lu) >= m_dwNbMelodies (%lu)", index, m_dwNbMelodies);
        m_dwLastErrorCode = armcode::kUnknown;
        const uint8_t request[8] = {8, 0, 'p', 0, index, volume, 0, FlagByte(flag)};
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'P')) FailRequest();
        return AnalyseRequestReturnCode(answer[4]);
    });
}

bool COrxMotherboard::PlayCustomMelody(uint8_t count, std::span<const uint32_t> notes, uint8_t volume,
                                       bool flag)
{
    return RunOperation("COrxMotherboard::PlayCustomMelody", __LINE__, ORX_OP_PLAY_CUSTOM_MELODY, 0, [&] {
        if (count == 0 || count > kMaxCustomNotes || notes.data() == nullptr || notes.size() < count)
            Fail(armcode::kBadArgument, "Bad argument");
        std::vector<uint8_t> request(8 + kNoteSize * count);
        PutLe16(std::span(request).first<2>(), static_cast<uint16_t>(request.size()));
        request[2] = 'p';
        request[3] = 0;
        request[4] = kCustomMelody;
        request[5] = volume;
        request[6] = count;
        request[7] = FlagByte(flag);
        for (std::size_t i = 0; i < count; ++i)
            PutLe32(std::span(request).subspan(8 + kNoteSize * i).first<4>(), notes[i]);
        std::span<const uint8_t> answer;
        if (!ExecuteRequest(request, &answer, 'P')) FailRequest();
        if (!AnalyseRequestReturnCode(answer[4])) RaiseError("Check request return code");
        return true;
    });
}

bool COrxMotherboard::IsPlayMelodySupported()
{
    std::lock_guard lock(m_csCommand);
    const sBoardInfo* mother = GetMotherBoardData();
    return mother != nullptr && (mother->byHardwareVersion > 9 || mother->FirmwareVersion() >= 4108);
}
