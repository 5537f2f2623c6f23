/*
 * Pins down the byte form of the tracker records and the rule for when that form is rebuilt.
 * Expected bytes are either spelled out behind a common header or read back field by field with
 * ArchiveReader. The cache tests share one trick: serialise once, overwrite the cached bytes with
 * "marker", change or assign something, and see whether the marker survives. The order counts,
 * because the cache has to be filled before the marker can stand in for it.
 */
#include "trackers/qbk/tracker_records.h"

#include <gtest/gtest.h>

#include "tests/trackers/qbk/archive_reader.h"

namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error; each is cast to
// one char. Zero bytes are kept, which a plain string literal would cut off.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// 36 bytes in all: a four-byte count, low byte first, with 0x16 = 22 for the length of the name,
// then the 22 characters and ten fixed bytes.
const std::string kHeader = Bytes({0x16, 0, 0, 0}) + "serialization::archive" +
                            Bytes({0x0C, 0x00, 0x04, 0x04, 0x04, 0x08, 0x01, 0x00, 0x00, 0x00});

TEST(QBKTrackerInfo, EmptyRecordIsTheHeaderAndFiveZeroCounts)
{
    sQBKTrackerInfo info;
    // Each of the five empty texts still writes its four-byte count, so the size is 36 + 5 * 4 =
    // 56.
    EXPECT_EQ(info.GetSerialised(), kHeader + std::string(20, '\0'));
    EXPECT_EQ(info.GetSerialised().size(), 56u);
}

TEST(QBKTrackerInfo, TextsAreCountsAndUtf16UnitsInFieldOrder)
{
    sQBKTrackerInfo info;
    info.SetComment(u"c");
    info.SetSerialNumber(u"\u00e91");
    // The comment comes first and the serial number last, with three empty texts between them as
    // 12 zero bytes. Counts are in UTF-16 units, not bytes: the serial number has count 2 and
    // takes four bytes, E9 00 31 00.
    EXPECT_EQ(info.GetSerialised(), kHeader + Bytes({1, 0, 0, 0, 'c', 0}) + std::string(12, '\0') +
                                        Bytes({2, 0, 0, 0, 0xE9, 0, '1', 0}));
}

TEST(QBKEnvironment, SerialisesToSixtyBytes)
{
    sQBKEnvironment env(20.5, 1013.25, 45.0);
    const std::string& bytes = env.GetSerialised();
    // 36 bytes of header and three doubles of 8 bytes each.
    ASSERT_EQ(bytes.size(), 60u);
    ArchiveReader reader(bytes);
    EXPECT_EQ(reader.F64(), 20.5);
    EXPECT_EQ(reader.F64(), 1013.25);
    EXPECT_EQ(reader.F64(), 45.0);
}

TEST(QBKCompensation, TextsThenTheValue)
{
    sQBKCompensation comp;
    comp.SetText1(u"a");
    comp.SetText2(u"bc");
    comp.SetText3(u"");
    comp.SetValue(2.5);
    ArchiveReader reader(comp.GetSerialised());
    EXPECT_EQ(reader.Text(), u"a");
    EXPECT_EQ(reader.Text(), u"bc");
    EXPECT_EQ(reader.Text(), u"");
    EXPECT_EQ(reader.F64(), 2.5);
    EXPECT_TRUE(reader.AtEnd());
}

// Fills 22 of the 24 fields and leaves the two reserved ones to the caller. Values of the same
// type all differ, so two fields swapped in the wire order cannot go unnoticed.
sQBKTarget SampleTarget()
{
    sQBKTarget t;
    t.Set(&sQBKTarget::mProbeType, 21);
    t.Set(&sQBKTarget::mTargetText, u"target");
    t.Set(&sQBKTarget::mIdentifier, u"id-7");
    t.Set(&sQBKTarget::mName, u"T-Probe");
    t.Set(&sQBKTarget::mTargetText2, u"second");
    t.Set(&sQBKTarget::mTargetValue, 1.5);
    t.Set(&sQBKTarget::mProbeNumberText, u"4711");
    t.Set(&sQBKTarget::mProbeKind, 3);
    t.Set(&sQBKTarget::mReflectorValue1, 0.25);
    t.Set(&sQBKTarget::mReflectorValue2, 19.05);
    t.Set(&sQBKTarget::mFaceText, u"face");
    t.Set(&sQBKTarget::mFaceId, 2);
    t.Set(&sQBKTarget::mFaceValue, 3.5);
    t.Set(&sQBKTarget::mTipText, u"tip");
    t.Set(&sQBKTarget::mTipKind, 5);
    t.Set(&sQBKTarget::mTipIdentifier, u"tip-id");
    t.Set(&sQBKTarget::mTipName, u"Tip 6 mm");
    t.Set(&sQBKTarget::mTipText3, u"t3");
    t.Set(&sQBKTarget::mTipText4, u"t4");
    t.Set(&sQBKTarget::mTipValue, 4.5);
    t.Set(&sQBKTarget::mTipDiameter, 6.0);
    t.Set(&sQBKTarget::mTipValue2, 7.5);
    return t;
}

TEST(QBKTarget, RoundTripsItsTwentyFourFieldsInWireOrder)
{
    sQBKTarget source = SampleTarget();
    sQBKTarget other;
    // The reserved fields get values other than zero, so that losing them on the way would show.
    other.Set(&sQBKTarget::mReserved, uint8_t{9});
    other.Set(&sQBKTarget::mReservedNumber, 11);
    source.Set(&sQBKTarget::mReserved, other.mReserved);
    source.Set(&sQBKTarget::mReservedNumber, other.mReservedNumber);

    ArchiveReader r(source.GetSerialised());
    sQBKTarget back;
    // The members are assigned directly, without Set. That works here because back has not been
    // serialised yet, so there is no cached form that could be out of date.
    back.mIdentifier = r.Text();
    back.mName = r.Text();
    back.mTargetText = r.Text();
    back.mTargetValue = r.F64();
    back.mProbeType = r.I32();
    back.mReserved = r.U8();
    back.mTargetText2 = r.Text();
    back.mProbeNumberText = r.Text();
    back.mProbeKind = r.I32();
    back.mReflectorValue1 = r.F64();
    back.mReflectorValue2 = r.F64();
    back.mFaceText = r.Text();
    back.mFaceId = r.I32();
    back.mFaceValue = r.F64();
    back.mReservedNumber = r.I32();
    back.mTipText = r.Text();
    back.mTipKind = r.I32();
    back.mTipIdentifier = r.Text();
    back.mTipName = r.Text();
    back.mTipText3 = r.Text();
    back.mTipText4 = r.Text();
    back.mTipValue = r.F64();
    back.mTipDiameter = r.F64();
    back.mTipValue2 = r.F64();
    EXPECT_TRUE(r.AtEnd());
    // Serialising the read-back record gives the same bytes: every field came back.
    EXPECT_EQ(back.GetSerialised(), source.GetSerialised());
    EXPECT_EQ(back.mName, u"T-Probe");
    EXPECT_EQ(back.mReserved, 9);
    EXPECT_EQ(back.mTipValue2, 7.5);
}

TEST(QBKTarget, AssignmentCopiesTheReservedFieldsAndKeepsAnUnchangedCache)
{
    sQBKTarget target = SampleTarget();
    const std::string first = target.GetSerialised();
    target.cache.bytes = "marker";  // proves whether the cache is rewritten
    // The assigned record has equal values in all fields, so the cached bytes, here the marker,
    // must be kept.
    target = SampleTarget();
    EXPECT_EQ(target.GetSerialised(), "marker");

    sQBKTarget changed = SampleTarget();
    // Only a reserved field differs, which is enough: the assignment has to copy it and drop the
    // cached form.
    changed.mReservedNumber = 5;
    target = changed;
    EXPECT_EQ(target.mReservedNumber, 5);
    EXPECT_NE(target.GetSerialised(), "marker");
}

// An unchanged setter keeps the cache; a changed one or a forced call rewrites it.
TEST(QBKSerialCache, UnchangedSetterKeepsTheCache)
{
    sQBKTrackerInfo info;
    info.SetName(u"Tracker");
    info.GetSerialised();
    info.cache.bytes = "marker";
    info.SetName(u"Tracker");
    EXPECT_EQ(info.GetSerialised(), "marker");
    // Passing true rebuilds the form although nothing changed. It also overwrites the marker,
    // which is why the marker is set again below.
    EXPECT_NE(info.GetSerialised(true), "marker");

    info.cache.bytes = "marker";
    info.SetName(u"Other");
    EXPECT_NE(info.GetSerialised(), "marker");
}

TEST(QBKEnvironment, AssignmentThroughSettersKeepsAnUnchangedCache)
{
    sQBKEnvironment env(1, 2, 3);
    env.GetSerialised();
    env.cache.bytes = "marker";
    env = sQBKEnvironment(1, 2, 3);
    EXPECT_EQ(env.GetSerialised(), "marker");
    env = sQBKEnvironment(1, 2, 4);
    // A size of 60 shows that the form was rebuilt, since the marker has only 6 characters.
    EXPECT_EQ(env.GetSerialised().size(), 60u);
}

TEST(QBKEnvironment, ResetEmptiesValuesAndCache)
{
    sQBKEnvironment env(1, 2, 3);
    env.GetSerialised();
    env.Reset();
    // Clearing the bytes alone would not do: a cache still marked valid would hand out an empty
    // form.
    EXPECT_FALSE(env.cache.valid);
    EXPECT_TRUE(env.cache.bytes.empty());
    EXPECT_EQ(env.mValue1, 0);
}

TEST(QBKTrackerInfo, TextFormNamesTheFieldsInItsOwnOrder)
{
    sQBKTrackerInfo info;
    info.SetName(u"N");
    info.SetProductName(u"P");
    info.SetSerialNumber(u"S");
    info.SetComment(u"C");
    info.SetInstalledFirmare(u"F");
    // The text starts with the name and puts the comment fourth, whereas the serialised form
    // starts with the comment. The labels are compared letter by letter, so their spelling is part
    // of the result.
    EXPECT_EQ(info.ToString(), "mName=N, mProductName=P, mSerialNumber=S, mComment=C, mInstalledFirmare=F");
}

}  // namespace
