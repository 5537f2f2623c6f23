#pragma once
// The console's words for the references: the reference list that answers request
// 5008 (the holder's text) and the reference events of chunk 1006. An event names
// its reference by id only; the names come from the last list received.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The request whose answer is the reference list.
inline constexpr int32_t kReferenceListRequest = 5008;

// Reference names by id, from the last reference list.
using tReferenceNames = std::map<uint64_t, std::string>;

struct sListedReference {
    uint64_t qwId = 0;
    int32_t nKind = 0;
    std::string name;
    bool bEnabled = false;
};

// The references of a 5008 answer (narrow text, maybe ended by zero bytes);
// nullopt with the reason in `error` when the text is not a reference list.
std::optional<std::vector<sListedReference>> ReadReferenceList(std::span<const uint8_t> payload,
                                                               std::string& error);

// " 2 references: "Plate" (grid locator, id 0x..., enabled); ...", or the reason
// the list cannot be read.
std::string ReferenceListFields(std::span<const uint8_t> payload);
// " locked: grid locator "Plate" (id 0x...)", with the matched tool of a tool
// locator; "" when the payload is not a reference event.
std::string ReferenceEventFields(std::span<const uint8_t> payload, bool wide, const tReferenceNames& names);

// "grid locator", "leapfrog", ... or "kind N".
std::string ReferenceKindWords(int32_t kind);
