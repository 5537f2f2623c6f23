/*
 * Turns the melody file into one request, stores it in the arm and starts stored or custom
 * melodies. SendMelodies builds the request through CreateMelodiesRequest and records the number
 * of melodies once the arm accepts them; PlayStoredMelody checks its index against that number, so
 * a successful SendMelodies has to come first. PlayCustomMelody carries its own notes and needs no
 * earlier upload. Operations nest inside the channel's Run, so the command lock has to be one that
 * its holder can take again.
 */
#include "arm/motherboard/parts/melodies.h"

#include <array>

#include "arm/arm_result_codes.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/files/ini_file.h"
#include "foundation/log/log.h"

namespace {

constexpr std::size_t kMaxSoundsValues = 400;
constexpr std::size_t kMelodiesHeaderSize = 5;
constexpr std::size_t kNoteSize = 4;
// Takes the place of the melody index in a play request whose notes follow. Stored indexes stay
// below kMaxMelodies, 100, so they never reach it.
constexpr uint8_t kCustomMelody = 255;
constexpr uint8_t kMaxCustomNotes = 100;

// The flag byte is 1 when the caller's flag is false.
uint8_t FlagByte(bool flag)
{
    return flag ? 0 : 1;
}

}  // namespace

cMelodies::cMelodies(cRequestChannel& channel, cLastError& lastError, const cBoardTable& boards)
    : m_channel(channel), m_lastError(lastError), m_boards(boards)
{
}

void cMelodies::SetFilePath(std::string path)
{
    // CreateMelodiesRequest reads the path under the same lock. A new path counts from the next
    // build on; melodies already in the arm stay as they are.
    std::lock_guard lock(m_channel.CommandLock());
    m_sMelodyFilePath = std::move(path);
}

bool cMelodies::CreateMelodiesRequest(std::vector<uint8_t>& request)
{
    request.clear();
    return m_channel.Run("COrxMotherboard::CreateMelodiesRequest", __LINE__, 0, 0, [&] {
        const cIniFile ini(m_sMelodyFilePath);
        int32_t count = 0;
        ini.ReadLong("General", "NbMelodies", count, true);
        // The sign is checked before the cast, which would turn -1 into 4294967295 and report too
        // many melodies instead of a bad number.
        if (count < 0)
            m_lastError.Fail(armcode::kBadArgument, platform::Format("Bad number of melodies (%ld)", count));
        if (static_cast<uint32_t>(count) > kMaxMelodies)
            m_lastError.Fail(armcode::kTooManyElements, "Too many melodies");

        std::vector<uint8_t> buffer(kMelodiesRequestCapacity);
        // Runs before each four-byte entry is written. An entry at 2041 ends at 2045 and fits, the
        // next one at 2045 would need 2049 bytes, so descriptors and notes together can number 510
        // at most.
        const auto needRoom = [&](std::size_t at) {
            if (at + kNoteSize > kMelodiesRequestCapacity)
                m_lastError.Fail(
                    armcode::kInsufficientBuffer,
                    platform::Format("Buffer overflow, current=%lu, max=%lu", at, kMelodiesRequestCapacity));
        };
        // The notes start behind all descriptors. Two melodies of 3 and 1 notes put them at 5 + 4
        // * 2 = 13; the descriptors then hold the offsets 9 and 21, and the request ends at 29.
        std::size_t notesAt = kMelodiesHeaderSize + kNoteSize * static_cast<std::size_t>(count);
        for (int32_t i = 0; i < count; ++i) {
            const std::string section = "Melody" + std::to_string(i);
            std::string description;
            int32_t parameters = 0;
            std::array<int32_t, kMaxSoundsValues> sounds{};
            ini.ReadString(section, "Description", description, true);
            ini.ReadLong(section, "Parameters", parameters, true);
            const auto values = ini.ReadLongList(section, "Sounds", sounds, true);
            // With an incomplete triple the loop below would take values the list did not give,
            // and the note count would be one short.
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
        // The length is known only after the last note, so the header is filled in last. The
        // caller's vector receives the result only here and stays empty after a failure.
        PutLe16(std::span(buffer).first<2>(), static_cast<uint16_t>(notesAt));
        buffer[2] = 'm';
        buffer[3] = 0;
        buffer[4] = static_cast<uint8_t>(count);
        buffer.resize(notesAt);
        request = std::move(buffer);
        return true;
    });
}

bool cMelodies::SendMelodies()
{
    return m_channel.Run("COrxMotherboard::SendMelodies", __LINE__, ORX_OP_SEND_MELODIES, 0, [&] {
        // Cleared before anything can fail, so that after a failed upload PlayStoredMelody refuses
        // every index.
        m_dwNbMelodies = 0;
        std::vector<uint8_t> request;
        if (!CreateMelodiesRequest(request)) RaiseError("CreateMelodiesRequest -> FALSE");
        std::span<const uint8_t> answer;
        if (!m_channel.Execute(request, &answer, 'M')) m_channel.FailRequest();
        if (!m_lastError.Analyse(answer[4])) return false;
        m_dwNbMelodies = request[4];
        return true;
    });
}

bool cMelodies::PlayStoredMelody(uint8_t index, uint8_t volume, bool flag)
{
    return m_channel.Run("COrxMotherboard::PlayStoredMelody", __LINE__, ORX_OP_PLAY_STORED_MELODY, 0, [&] {
        // RaiseError carries only a text, so the code is set ahead of the check. Once the index
        // has passed, kUnknown replaces it, as a later failure is no bad argument.
        m_lastError.Set(armcode::kBadArgument);
        if (index >= m_dwNbMelodies)
            RaiseError("MelodyIndexToPlay (%lu) >= m_dwNbMelodies (%lu)", index, m_dwNbMelodies);
        m_lastError.Set(armcode::kUnknown);
        const uint8_t request[8] = {8, 0, 'p', 0, index, volume, 0, FlagByte(flag)};
        std::span<const uint8_t> answer;
        if (!m_channel.Execute(request, &answer, 'P')) m_channel.FailRequest();
        return m_lastError.Analyse(answer[4]);
    });
}

bool cMelodies::PlayCustomMelody(uint8_t count, std::span<const uint32_t> notes, uint8_t volume, bool flag)
{
    return m_channel.Run("COrxMotherboard::PlayCustomMelody", __LINE__, ORX_OP_PLAY_CUSTOM_MELODY, 0, [&] {
        if (count == 0 || count > kMaxCustomNotes || notes.data() == nullptr || notes.size() < count)
            m_lastError.Fail(armcode::kBadArgument, "Bad argument");
        // Three notes give 8 + 4 * 3 = 20 bytes, with the notes at 8, 12 and 16; the largest
        // melody, 100 notes, gives 408.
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
        if (!m_channel.Execute(request, &answer, 'P')) m_channel.FailRequest();
        if (!m_lastError.Analyse(answer[4])) RaiseError("Check request return code");
        return true;
    });
}

bool cMelodies::IsPlayMelodySupported()
{
    std::lock_guard lock(m_channel.CommandLock());
    return m_boards.IsPlayMelodySupported();
}
