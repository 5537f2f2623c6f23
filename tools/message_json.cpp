/*
 * Turns a received message or a server announcement into one line of JSON. The ordered JSON type
 * keeps fields in the order of assignment, so moving an assignment moves the field in the output.
 * Bytes go through Hex, and each line leaves through Dump.
 */
#include "tools/message_json.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"

using namespace Halvik::KeltService::APIServer;

namespace {

// Two lower-case digits a byte, high half first: 0x3F becomes "3f". No bytes give an empty text.
std::string Hex(std::span<const uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// Texts from devices and clients may hold bytes that are not UTF-8: they are
// replaced, never a reason to lose the line.
std::string Dump(const nlohmann::ordered_json& json)
{
    // Indent -1 keeps the object on one line; the library's default error handler would throw on
    // invalid UTF-8.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string ChunkJson(std::span<const uint8_t> message, uint32_t ms, const std::string& line)
{
    nlohmann::ordered_json json;
    json["ms"] = ms;
    if (message.size() < sizeof(sChunkHeader)) {
        json["bytes"] = Hex(message);
        json["line"] = line;
        return Dump(json);
    }
    sChunkHeader header;
    std::memcpy(&header, message.data(), sizeof header);
    json["type"] = int32_t{header.nType};
    json["kind"] = ChunkTypeName(header.nType);
    json["request"] = int32_t{header.nRequestId};
    json["result"] = int32_t{header.nResult};
    // The size the header states, while "payload" holds the bytes that really followed it; nothing
    // here compares the two.
    json["size"] = uint32_t{header.dwPayloadSize};
    json["line"] = line;
    json["payload"] = Hex(message.subspan(sizeof header));
    return Dump(json);
}

std::string AnnouncementJson(uint32_t server, uint32_t ms)
{
    nlohmann::ordered_json json;
    json["ms"] = ms;
    json["announcement"] = "KELT_SERVERAVAILABLE";
    json["server"] = server;
    return Dump(json);
}
