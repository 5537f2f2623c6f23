#pragma once
// The registry tree and its text form, the layout of a registry export:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\Halvik\Kelt\Arm]
//   "Type"="Orx"
//   "NumberOfReadings"=dword:00000001
//   "Blob"=hex:01,02,03
//   @="default value"
//
// REG_SZ texts are written quoted ("\\" and "\"" escaped) unless they hold CR, LF
// or NUL, which go out as hex(1). REG_DWORD is dword:, REG_BINARY hex:, every other
// type hex(<type in hex>): with the raw bytes (hex(2) REG_EXPAND_SZ, hex(7)
// REG_MULTI_SZ, hex(b) REG_QWORD). Long hex lines continue after a trailing "\".
// Blank lines and lines starting with ";" are ignored.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace platform {

struct RegNode {
    struct Value {
        std::string name;
        RegValueData data;
    };
    std::string name;
    std::vector<Value> values;                      // in creation order
    std::vector<std::unique_ptr<RegNode>> subKeys;  // in creation order

    RegNode* FindSubKey(std::string_view keyName) const;
    const Value* FindValue(std::string_view valueName) const;
    Value* FindValue(std::string_view valueName);
    RegNode& AddSubKey(std::string_view keyName);
};

// Key and value names: equal without regard to case.
bool RegNamesEqual(std::string_view a, std::string_view b);

// Splits "a\b\c" into its names. False for an empty name inside the path
// ("a\\b", "\a"); "" gives no names (the root itself).
bool SplitRegPath(std::string_view path, std::vector<std::string>& names);

// Parses the text of a registry file whose sections name keys below `rootName`
// ("HKEY_LOCAL_MACHINE"). On failure returns null and sets `error` to
// "line <n>: <reason>". An empty text is an empty registry.
std::unique_ptr<RegNode> ParseRegistryText(std::string_view text, std::string_view rootName,
                                           std::string& error);

// The text form of the tree: header, then every key depth-first in creation order.
std::string FormatRegistryText(const RegNode& root, std::string_view rootName);

}  // namespace platform
