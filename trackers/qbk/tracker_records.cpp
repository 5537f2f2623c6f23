#include "trackers/qbk/tracker_records.h"

#include "foundation/log/log.h"
#include "platform/format.h"

const std::string& sQBKTrackerInfo::GetSerialised(bool force)
{
    return cache.Get(force, kReserve, [this](cQBKArchiveWriter& w) {
        w.WriteText(mComment);
        w.WriteText(mInstalledFirmare);
        w.WriteText(mName);
        w.WriteText(mProductName);
        w.WriteText(mSerialNumber);
    });
}

std::string sQBKTrackerInfo::ToString() const
{
    return platform::Format("mName=%s, mProductName=%s, mSerialNumber=%s, mComment=%s, mInstalledFirmare=%s",
                            mName, mProductName, mSerialNumber, mComment, mInstalledFirmare);
}

void sQBKTrackerInfo::Log(const char* caption) const
{
    LogTrace("%s - %s", caption, ToString());
}

const std::string& sQBKCompensation::GetSerialised(bool force)
{
    return cache.Get(force, kReserve, [this](cQBKArchiveWriter& w) {
        w.WriteText(mText1);
        w.WriteText(mText2);
        w.WriteText(mText3);
        w.WriteF64(mValue);
    });
}

sQBKEnvironment& sQBKEnvironment::operator=(const sQBKEnvironment& other)
{
    SetValues(other.mValue1, other.mValue2, other.mValue3);
    return *this;
}

void sQBKEnvironment::SetValues(double v1, double v2, double v3)
{
    SetValue1(v1);
    SetValue2(v2);
    SetValue3(v3);
}

const std::string& sQBKEnvironment::GetSerialised(bool force)
{
    return cache.Get(force, kReserve, [this](cQBKArchiveWriter& w) {
        w.WriteF64(mValue1);
        w.WriteF64(mValue2);
        w.WriteF64(mValue3);
    });
}

sQBKTarget& sQBKTarget::operator=(const sQBKTarget& other)
{
    if (this == &other) return *this;
    Set(&sQBKTarget::mProbeType, other.mProbeType);
    Set(&sQBKTarget::mTargetText, other.mTargetText);
    Set(&sQBKTarget::mIdentifier, other.mIdentifier);
    Set(&sQBKTarget::mReserved, other.mReserved);
    Set(&sQBKTarget::mName, other.mName);
    Set(&sQBKTarget::mTargetText2, other.mTargetText2);
    Set(&sQBKTarget::mTargetValue, other.mTargetValue);
    Set(&sQBKTarget::mProbeNumberText, other.mProbeNumberText);
    Set(&sQBKTarget::mProbeKind, other.mProbeKind);
    Set(&sQBKTarget::mReflectorValue1, other.mReflectorValue1);
    Set(&sQBKTarget::mReflectorValue2, other.mReflectorValue2);
    Set(&sQBKTarget::mFaceText, other.mFaceText);
    Set(&sQBKTarget::mFaceId, other.mFaceId);
    Set(&sQBKTarget::mFaceValue, other.mFaceValue);
    Set(&sQBKTarget::mReservedNumber, other.mReservedNumber);
    Set(&sQBKTarget::mTipText, other.mTipText);
    Set(&sQBKTarget::mTipKind, other.mTipKind);
    Set(&sQBKTarget::mTipIdentifier, other.mTipIdentifier);
    Set(&sQBKTarget::mTipName, other.mTipName);
    Set(&sQBKTarget::mTipText3, other.mTipText3);
    Set(&sQBKTarget::mTipText4, other.mTipText4);
    Set(&sQBKTarget::mTipValue, other.mTipValue);
    Set(&sQBKTarget::mTipDiameter, other.mTipDiameter);
    Set(&sQBKTarget::mTipValue2, other.mTipValue2);
    return *this;
}

const std::string& sQBKTarget::GetSerialised(bool force)
{
    return cache.Get(force, kReserve, [this](cQBKArchiveWriter& w) {
        w.WriteText(mIdentifier);
        w.WriteText(mName);
        w.WriteText(mTargetText);
        w.WriteF64(mTargetValue);
        w.WriteI32(mProbeType);
        w.WriteU8(mReserved);
        w.WriteText(mTargetText2);
        w.WriteText(mProbeNumberText);
        w.WriteI32(mProbeKind);
        w.WriteF64(mReflectorValue1);
        w.WriteF64(mReflectorValue2);
        w.WriteText(mFaceText);
        w.WriteI32(mFaceId);
        w.WriteF64(mFaceValue);
        w.WriteI32(mReservedNumber);
        w.WriteText(mTipText);
        w.WriteI32(mTipKind);
        w.WriteText(mTipIdentifier);
        w.WriteText(mTipName);
        w.WriteText(mTipText3);
        w.WriteText(mTipText4);
        w.WriteF64(mTipValue);
        w.WriteF64(mTipDiameter);
        w.WriteF64(mTipValue2);
    });
}
