/*
 * Turns a client type into an 8-byte token and back; the token does not hold the type, which
 * follows from the key that decrypts it. Making a token encrypts the local day, month, hour and
 * minute and a fixed tag with the type's key. Reading one tries the keys in order until a
 * decrypted block shows the tag and a matching time. Keys are looked up again on each call.
 */
#include "api/client_type_token.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/des.h"
#include "foundation/result_codes.h"
#include "platform/registry/key_file.h"

namespace Halvik::KeltService::APIServer {
namespace {

// The names of the keys the client programs are built with; the key file holds them.
constexpr std::string_view kClientTypeKeys[] = {
    "ClientTypeKey1", "ClientTypeKey2", "ClientTypeKey3",
    "ClientTypeKey4", "ClientTypeKey5", "ClientTypeKey6",
};

constexpr uint8_t kTag[4] = {'K', 'E', 'L', 'T'};

using sDesKey = std::array<uint8_t, 8>;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<sDesKey> ParseKey(const std::string& text)
{
    // Two digits make one key byte ("1F" gives 1 * 16 + 15 = 31), and the exact length keeps the
    // indexing below in range.
    if (text.size() != 16) return std::nullopt;
    sDesKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return key;
}

// The key of type `index + 1`: 0, or a failure code with the reason in `error`
// (which names the key, never its value).
uint32_t LoadKey(std::size_t index, sDesKey& key, std::string& error)
{
    const platform::KeyLookup lookup = platform::GetKey(kClientTypeKeys[index]);
    if (!lookup.ok) {
        error = lookup.error;
        return ORX_ERROR_NOT_FOUND;
    }
    const std::optional<sDesKey> parsed = ParseKey(lookup.value);
    if (!parsed) {
        error = std::string("Key '") + std::string(kClientTypeKeys[index]) + "' is not 16 hex digits";
        return ORX_ERROR_INVALID_FORMAT;
    }
    key = *parsed;
    return 0;
}

bool Matches(const uint8_t block[8], const platform::SystemTime& localTime)
{
    if (std::memcmp(block + 4, kTag, sizeof kTag) != 0) return false;
    if (block[0] != localTime.wDay || block[1] != localTime.wMonth) return false;
    // Checked before the sum, since 9 h 61 min would otherwise give 601, the same as 10:01.
    if (block[2] > 23 || block[3] > 59) return false;
    const int tokenMinute = block[2] * 60 + block[3];
    const int localMinute = localTime.wHour * 60 + localTime.wMinute;
    // Counting minutes of the day lets the one-minute tolerance cross an hour: 10:59 is 659, 11:00
    // is 660.
    return std::abs(tokenMinute - localMinute) <= 1;
}

}  // namespace

// Returns 0 also when no key matches, leaving `type` at CLIENT_TYPE_UNKNOWN, so a caller must look
// at both. A key that cannot be loaded ends the search with its failure code, unless an earlier
// key already matched.
uint32_t ClientTypeFromToken(const uint8_t token[8], const platform::SystemTime& localTime, eClientType& type,
                             std::string& error)
{
    type = CLIENT_TYPE_UNKNOWN;
    for (std::size_t index = 0; index < std::size(kClientTypeKeys); ++index) {
        sDesKey key{};
        if (const uint32_t result = LoadKey(index, key, error); result != 0) return result;
        cDES des;
        des.SetKey(key.data(), DES_DECRYPT);
        uint8_t block[8];
        des.ProcessBlock(token, block);
        if (Matches(block, localTime)) {
            type = static_cast<eClientType>(index + 1);
            return 0;
        }
    }
    return 0;
}

bool MakeClientTypeToken(eClientType type, const platform::SystemTime& localTime, uint8_t token[8])
{
    if (type < CLIENT_TYPE_INTERNAL || type > CLIENT_TYPE_IXO) return false;
    std::string error;
    sDesKey key{};
    // The inverse of `index + 1` in ClientTypeFromToken: type 3 uses index 2. On failure `token`
    // stays unwritten.
    if (LoadKey(static_cast<std::size_t>(type) - 1, key, error) != 0) return false;
    const uint8_t block[8] = {static_cast<uint8_t>(localTime.wDay),
                              static_cast<uint8_t>(localTime.wMonth),
                              static_cast<uint8_t>(localTime.wHour),
                              static_cast<uint8_t>(localTime.wMinute),
                              kTag[0],
                              kTag[1],
                              kTag[2],
                              kTag[3]};
    cDES des;
    des.SetKey(key.data(), DES_ENCRYPT);
    des.ProcessBlock(block, token);
    return true;
}

}  // namespace Halvik::KeltService::APIServer
