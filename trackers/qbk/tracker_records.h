#pragma once
// What the QBK tracker mover keeps of the tracker: its identity, compensation,
// environment, preconditions and targets. Texts are the library's UTF-16 texts.
// Records with a binary form change only through their setters, which drop the
// cached form when a value really changes; the mover guards each record with a
// lock of its own, GetSerialised included (it writes the cache).

#include <cstdint>
#include <string>

#include "trackers/qbk/serial_cache.h"

struct sQBKTrackerInfo {
    std::u16string mComment;
    std::u16string mInstalledFirmare;
    std::u16string mName;
    std::u16string mProductName;
    std::u16string mSerialNumber;
    sQBKSerialCache cache;

    static constexpr size_t kReserve = 200;

    void Reset() { *this = sQBKTrackerInfo{}; }
    void SetComment(const std::u16string& v) { cache.Set(mComment, v); }
    void SetInstalledFirmare(const std::u16string& v) { cache.Set(mInstalledFirmare, v); }
    void SetName(const std::u16string& v) { cache.Set(mName, v); }
    void SetProductName(const std::u16string& v) { cache.Set(mProductName, v); }
    void SetSerialNumber(const std::u16string& v) { cache.Set(mSerialNumber, v); }

    const std::string& GetSerialised(bool force = false);
    std::string ToString() const;
    void Log(const char* caption) const;
};

struct sQBKCompensation {
    std::u16string mText1;
    std::u16string mText2;
    std::u16string mText3;
    double mValue = 0;
    sQBKSerialCache cache;

    static constexpr size_t kReserve = 200;

    void Reset() { *this = sQBKCompensation{}; }
    void SetText1(const std::u16string& v) { cache.Set(mText1, v); }
    void SetText2(const std::u16string& v) { cache.Set(mText2, v); }
    void SetText3(const std::u16string& v) { cache.Set(mText3, v); }
    void SetValue(double v) { cache.Set(mValue, v); }

    const std::string& GetSerialised(bool force = false);
};

struct sQBKEnvironment {
    double mValue1 = 0;
    double mValue2 = 0;
    double mValue3 = 0;
    sQBKSerialCache cache;

    static constexpr size_t kReserve = 100;

    sQBKEnvironment() = default;
    sQBKEnvironment(double v1, double v2, double v3) : mValue1(v1), mValue2(v2), mValue3(v3) {}
    sQBKEnvironment(const sQBKEnvironment&) = default;
    // Assigns the values through the setters: the cache stays valid when none changed.
    sQBKEnvironment& operator=(const sQBKEnvironment& other);

    void Reset()
    {
        mValue1 = mValue2 = mValue3 = 0;
        cache.Clear();
    }
    void SetValue1(double v) { cache.Set(mValue1, v); }
    void SetValue2(double v) { cache.Set(mValue2, v); }
    void SetValue3(double v) { cache.Set(mValue3, v); }
    void SetValues(double v1, double v2, double v3);

    const std::string& GetSerialised(bool force = false);
};

struct sQBKPrecondition {
    std::u16string mText;  // the text shown to clients
    int32_t mNumber = 0;
    std::u16string mText2;
    std::u16string mText3;
};

// One target of the tracker; its binary form travels in the private probe information.
struct sQBKTarget {
    int32_t mProbeType = 0;  // 0 unknown, 20 reflector, 21 and 23 6DoF probes, 24 scanner
    std::u16string mTargetText;
    std::u16string mIdentifier;  // key of the mover's target map
    uint8_t mReserved = 0;
    std::u16string mName;
    std::u16string mTargetText2;
    double mTargetValue = 0;
    std::u16string mProbeNumberText;
    int32_t mProbeKind = 0;
    double mReflectorValue1 = 0;  // the reflector's slot 14 value
    double mReflectorValue2 = 0;  // its slot 13 value: half the probe diameter
    std::u16string mFaceText;
    int32_t mFaceId = 0;
    double mFaceValue = 0;
    int32_t mReservedNumber = 0;
    std::u16string mTipText;
    int32_t mTipKind = 0;
    std::u16string mTipIdentifier;
    std::u16string mTipName;
    std::u16string mTipText3;
    std::u16string mTipText4;
    double mTipValue = 0;
    double mTipDiameter = 0;
    double mTipValue2 = 0;
    sQBKSerialCache cache;

    static constexpr size_t kReserve = 400;

    sQBKTarget() = default;
    sQBKTarget(const sQBKTarget&) = default;
    // Assigns every field through Set, the two reserved ones included: the cache
    // stays valid when no value changed.
    sQBKTarget& operator=(const sQBKTarget& other);

    // The setter of any field: stores the value and drops the cache only when it differs.
    template <class T, class V>
    void Set(T sQBKTarget::*field, const V& value)
    {
        cache.Set(this->*field, value);
    }

    const std::string& GetSerialised(bool force = false);
};
