#pragma once
// cLastError: the motherboard's last error code. Every operation sets it (0 on
// success, the failure's result code otherwise); callers read it after a failed
// call. It is atomic, so it can be read without any lock.

#include <atomic>
#include <cstdint>
#include <string>

#include "arm/motherboard/parts/wire_return_codes.h"
#include "foundation/error_raising.h"

class cLastError {
public:
    uint32_t Get() const { return m_code; }
    void Set(uint32_t code) { m_code = code; }
    // Stores `code` and raises `text` for the running operation to catch.
    [[noreturn]] void Fail(uint32_t code, const std::string& text)
    {
        m_code = code;
        RaiseError("%s", text);
    }
    // Stores the result code of the arm's wire return code; true only for 0.
    bool Analyse(uint8_t wire)
    {
        m_code = AnalysedReturnCode(wire);
        return m_code == 0;
    }

private:
    std::atomic<uint32_t> m_code{0};
};
