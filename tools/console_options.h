#pragma once
// The options of the console client (kelt-console).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sConsoleOptions {
    bool bRegistrationPayload = true;             // --no-payload: register with the envelope alone
    bool bWide = true;                            // --narrow: ANSI texts
    uint32_t dwApiVersion = 0x04010000;           // --api a.b.c.d
    uint32_t dwClientFlags = 0;                   // --flags N (bit 0: private companion messages)
    std::optional<int32_t> clientType;            // --type N: a token made with the key of type N
    std::optional<std::array<uint8_t, 8>> token;  // --token <16 hex digits>
    std::optional<int32_t> requestId;             // --request ID
    std::vector<int32_t> params;                  // --param N, up to seven
    std::vector<uint8_t> payload;                 // --payload <hex bytes>
    uint32_t dwRunMs = 5000;                      // --seconds N
    std::optional<uint32_t> maxChunks;            // --chunks N
    uint32_t dwFindServerMs = 10000;              // --wait N: seconds to wait for the server
    std::string jsonPath;                         // --json FILE: every message as a JSON line
    std::string plyPath;                          // --ply FILE: the stripes' points as a point cloud
    std::optional<std::array<double, 4>> sphere;  // --sphere X,Y,Z,R: the sphere the stripes should lie on
    bool bHelp = false;                           // --help
};

// The options of the arguments (the program path first); nullopt with the reason
// in `error` for an unknown option or a bad value.
std::optional<sConsoleOptions> ParseConsoleOptions(std::span<const char* const> arguments,
                                                   std::string& error);

// The usage text.
std::string ConsoleUsage();

// "4.1.0.0" -> 0x04010000; nullopt unless four numbers of 0 to 255.
std::optional<uint32_t> ParseApiVersion(std::string_view text);
// "X,Y,Z,R" -> the four numbers; nullopt unless four finite numbers with R > 0.
std::optional<std::array<double, 4>> ParseSphere(std::string_view text);
// Hex digits (blanks allowed between bytes) -> bytes; nullopt for an odd count or
// another character.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);
