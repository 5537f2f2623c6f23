#pragma once
// ILoggingLevel: the logging level of a component that has verbose lines. The
// level is a signed 32-bit number; the system distinguishes only the thresholds
// 0, 10, 20, 30 and 40, and a component writes its detail lines only when the
// matching test holds.

#include <atomic>
#include <cstdint>

class ILoggingLevel {
public:
    virtual ~ILoggingLevel() = default;
    virtual int32_t GetLoggingLevel() const = 0;
    virtual void SetLoggingLevel(int32_t level) = 0;
    virtual bool IsLoggingLevelAtLeast0() const = 0;
    virtual bool IsLoggingLevelAtLeast10() const = 0;
    virtual bool IsLoggingLevelAtLeast20() const = 0;
    virtual bool IsLoggingLevelAtLeast30() const = 0;
    virtual bool IsLoggingLevelAtLeast40() const = 0;
};

// The usual implementation: a component derives from it instead of repeating the
// five tests. The level starts at 0; it may be changed while other threads test it.
class cLoggingLevel : public ILoggingLevel {
public:
    int32_t GetLoggingLevel() const override { return m_lLoggingLevel; }
    void SetLoggingLevel(int32_t level) override { m_lLoggingLevel = level; }
    bool IsLoggingLevelAtLeast0() const override { return m_lLoggingLevel >= 0; }
    bool IsLoggingLevelAtLeast10() const override { return m_lLoggingLevel >= 10; }
    bool IsLoggingLevelAtLeast20() const override { return m_lLoggingLevel >= 20; }
    bool IsLoggingLevelAtLeast30() const override { return m_lLoggingLevel >= 30; }
    bool IsLoggingLevelAtLeast40() const override { return m_lLoggingLevel >= 40; }

protected:
    std::atomic<int32_t> m_lLoggingLevel{0};
};
