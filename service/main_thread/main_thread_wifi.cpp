// Request 5031: the settings of the Wi-Fi module built into the current arm,
// read or written through direct commands to the module's bus address.
#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/text/number_text.h"
#include "foundation/text/text_conversion.h"
#include "platform/text.h"
#include "service/main_thread/main_thread.h"

using namespace Halvik::KeltService::APIServer;

namespace {

constexpr uint8_t kWiFiModuleAddress = 254;
// Equal to the bus address above only by coincidence of value: this one limits the length of an
// answer in bytes and is checked on reads, not on writes.
constexpr std::size_t kMaxAnswerBytes = 254;
constexpr uint32_t kReadPauseMs = 100;
constexpr uint32_t kWritePauseMs = 200;

#pragma pack(push, 1)
// The request payload and the read reply both use this exact byte layout, so a change in field
// order or size changes what clients must send and parse.
struct sArmWiFiSettings {
    uint8_t bWrite;  // non-zero: write the settings, 0: read them
    uint8_t btChannel;
    char16_t wszSSID[33];
    char16_t wszPassword[64];
    char16_t wszSOMID[64];  // read only
};
#pragma pack(pop)
// 1 + 1 + 33*2 + 64*2 + 64*2 = 324 bytes; the password starts at 2 + 66 = 68 and the SOM ID at 68
// + 128 = 196.
static_assert(sizeof(sArmWiFiSettings) == 324);
static_assert(offsetof(sArmWiFiSettings, wszPassword) == 68);
static_assert(offsetof(sArmWiFiSettings, wszSOMID) == 196);

// A module answer as the program's text: narrow text in the ANSI code page, up to
// its first zero byte.
std::string AnswerText(const std::vector<uint8_t>& answer)
{
    // Without a zero byte the whole answer is taken, and an empty answer gives empty text.
    const auto end = std::find(answer.begin(), answer.end(), uint8_t{0});
    return AnsiToWideCharString(std::string(answer.begin(), end).c_str());
}

// Stores `text` cut to `maxChars` UTF-16 units, zero-terminated, into `field`.
template <std::size_t N>
void StoreCut(char16_t (&field)[N], const std::string& text, std::size_t maxChars)
{
    const std::u16string wide = platform::Utf8ToUtf16(text);
    // Clearing the whole field first supplies the terminator and removes the client's old
    // characters, which would otherwise go back in the reply behind a shorter text.
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(wide.begin(), std::min({wide.size(), maxChars, N - 1}), field);
}

template <std::size_t N>
std::string FieldText(const char16_t (&field)[N])
{
    return platform::ReadUtf16Field(std::as_bytes(std::span(field)));
}

// The command and the text in the ANSI code page with its terminating zero.
std::vector<uint8_t> TextCommand(uint8_t command, const std::string& text)
{
    const std::string narrow = WStringToAnsiString(text);
    std::vector<uint8_t> bytes;
    // The three extra bytes are 'X', the command and the final zero: command 0x02 with "AB"
    // becomes 'X', 0x02, 'A', 'B', 0.
    bytes.reserve(narrow.size() + 3);
    bytes.push_back('X');
    bytes.push_back(command);
    bytes.insert(bytes.end(), narrow.begin(), narrow.end());
    bytes.push_back(0);
    return bytes;
}

}  // namespace

int32_t cMainThread::HandleArmWiFiModule(const sClientRequest& request, IMoverOperations& operations,
                                         bool& answered)
{
    if (!IsCurrentArmType(ConfiguredMoverType())) return CLIENT_RESULT_FAILURE;
    const uint32_t size = static_cast<uint32_t>(request.Payload.size());
    // The size must match exactly, because the copy below always takes the full record from the
    // payload.
    if (size != sizeof(sArmWiFiSettings))
        RaiseError("Invalid data size %lu instead %lu", size,
                   static_cast<uint32_t>(sizeof(sArmWiFiSettings)));
    sArmWiFiSettings settings{};
    std::memcpy(&settings, request.Payload.data(), sizeof settings);

    // Sends 'Y' and a one-letter code; an overlong answer raises the same error as a failed
    // command.
    const auto read = [&](char code, const char* failure) {
        std::vector<uint8_t> answer;
        const uint8_t command[] = {'Y', static_cast<uint8_t>(code)};
        if (!operations.DirectCommand(kWiFiModuleAddress, command, answer) || answer.size() > kMaxAnswerBytes)
            RaiseError("%s", failure);
        return AnswerText(answer);
    };
    const auto write = [&](const std::vector<uint8_t>& command, const char* failure) {
        std::vector<uint8_t> answer;
        if (!operations.DirectCommand(kWiFiModuleAddress, command, answer)) RaiseError("%s", failure);
    };

    if (settings.bWrite == 0) {
        StoreCut(settings.wszSSID, read('e', "Cannot read SSID"), 32);
        LogTrace("SSID: %s", FieldText(settings.wszSSID));
        m_clock.Sleep(kReadPauseMs);
        // The module reports the channel as text, while the write branch sends it as one raw byte.
        settings.btChannel = static_cast<uint8_t>(ReadLong(read('f', "Cannot read Channel")));
        LogTrace("Channel: %i", static_cast<int>(settings.btChannel));
        m_clock.Sleep(kReadPauseMs);
        StoreCut(settings.wszPassword, read('g', "Cannot read Password"), 63);
        m_clock.Sleep(kReadPauseMs);
        StoreCut(settings.wszSOMID, read('h', "Cannot read SOM ID"), 63);
        // The reply is the whole record, with bWrite still 0. The write branch sends no record and
        // leaves `answered` as it was.
        SendResultToClient(request, CLIENT_RESULT_SUCCESS, RecordBytes(settings));
        answered = true;
        return CLIENT_RESULT_SUCCESS;
    }
    // Three separate commands with pauses between them; wszSOMID is ignored here.
    write(TextCommand(0x02, FieldText(settings.wszSSID)), "Cannot write SSID");
    m_clock.Sleep(kWritePauseMs);
    write({'X', 0x03, settings.btChannel}, "Cannot write Channel");
    m_clock.Sleep(kWritePauseMs);
    write(TextCommand(0x04, FieldText(settings.wszPassword)), "Cannot write Password");
    return CLIENT_RESULT_SUCCESS;
}
