/*
 * Writes a small set of specs into a binary blob, reads it back and then damages the blob in
 * chosen and in random ways. The blob is a header of 32 bytes followed by records, each with a
 * type, a body size and a body. A CRC covers the bytes from offset 16 on, so a test that aims at a
 * check behind the CRC must first repair it after its change. The byte offsets in the tests follow
 * from this layout and must change with it.
 */
#include "vendorlibs/kinematics/model/specs_blob.h"

#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using namespace kinematics;

// Covers the shapes the format must carry: components directly under the specs, an assembly with a
// component of its own, and an empty assembly. The order matters, because the damage tests compute
// their offsets from the first component being the second record.
Specs SmallSpecs()
{
    Specs specs;
    specs.summary.SerialNumber = 70123;
    specs.summary.ArmType = 2;
    specs.summary.qwArmSecurityID = 0x1122334455667788ull;
    Component arm;
    arm.properties.Type = COMPONENT_ARM;
    arm.properties.qwComponentID = 9;
    std::strcpy(arm.properties.szName, "Arm");
    arm.vars = "AxisCount\t0\r\n";
    specs.components.push_back(arm);
    Component probe;
    probe.properties.Type = COMPONENT_PROBE;
    probe.properties.qwComponentID = 4401;
    probe.properties.fCalculationResult = -1.0f;
    probe.vars = "SensorType\t0\r\nDz\t50\r\nDiameter\t6\r\n";
    specs.components.push_back(probe);
    Assembly assembly;
    assembly.kind = 1;
    assembly.id = 123456789;
    assembly.name = "REFERENCE_HOLDER_ASSEMBLY";
    Component profile;
    profile.properties.Type = COMPONENT_PROFILE;
    profile.vars = "TemperatureMin\t10\r\n";
    assembly.components.push_back(profile);
    specs.assemblies.push_back(assembly);
    specs.assemblies.push_back(Assembly{0, 7, "Empty", {}});
    return specs;
}

// Compares the property structures byte by byte, so padding bytes and the exact bits of floats
// count as well.
void ExpectSameSpecs(const Specs& a, const Specs& b)
{
    EXPECT_EQ(std::memcmp(&a.summary, &b.summary, sizeof(a.summary)), 0);
    // A failed ASSERT_EQ leaves only this lambda, so a size mismatch in one list skips its
    // elements while the other lists are still compared.
    const auto sameComponents = [](const std::vector<Component>& x, const std::vector<Component>& y) {
        ASSERT_EQ(x.size(), y.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(std::memcmp(&x[i].properties, &y[i].properties, sizeof(SpecsComponent)), 0) << i;
            EXPECT_EQ(x[i].vars, y[i].vars) << i;
        }
    };
    sameComponents(a.components, b.components);
    ASSERT_EQ(a.assemblies.size(), b.assemblies.size());
    for (std::size_t i = 0; i < a.assemblies.size(); ++i) {
        EXPECT_EQ(a.assemblies[i].kind, b.assemblies[i].kind);
        EXPECT_EQ(a.assemblies[i].id, b.assemblies[i].id);
        EXPECT_EQ(a.assemblies[i].name, b.assemblies[i].name);
        sameComponents(a.assemblies[i].components, b.assemblies[i].components);
    }
}

// Puts a correct CRC over a changed blob, so that the structural checks are reached.
void FixCrc(std::vector<std::byte>& blob)
{
    // The total size is taken from offset 8 of the blob itself. It must still be intact, at least
    // 16 and no larger than the buffer, or the CRC would run outside it.
    uint32_t size = 0;
    std::memcpy(&size, blob.data() + 8, 4);
    // The CRC sits at offset 12 and covers what follows it, so the first 16 bytes, including the
    // CRC itself, are left out.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(blob.data() + 16), size - 16));
    std::memcpy(blob.data() + 12, &crc, 4);
}

// Overwrites sizeof(T) bytes in place without a range check, so the type argument decides the
// field width and the caller must pick an offset that fits.
template <class T>
void Put(std::vector<std::byte>& blob, std::size_t offset, T value)
{
    std::memcpy(blob.data() + offset, &value, sizeof(T));
}

TEST(SpecsBlob, RoundTripKeepsEveryComponentAndAssembly)
{
    const Specs specs = SmallSpecs();
    const std::vector<std::byte> blob = WriteSpecsBlob(specs);
    Specs read;
    std::string error;
    ASSERT_EQ(ReadSpecsBlob(blob, read, error), kOk) << error;
    ExpectSameSpecs(specs, read);
    // Writing the result again must give the same bytes, which also catches a field that the
    // comparison above does not look at.
    EXPECT_EQ(WriteSpecsBlob(read), blob);
}

TEST(SpecsBlob, HeaderFieldsSitAtTheirDocumentedOffsets)
{
    const std::vector<std::byte> blob = WriteSpecsBlob(SmallSpecs());
    EXPECT_EQ(std::memcmp(blob.data(), "KSPB", 4), 0);
    uint16_t version = 0;
    uint16_t headerSize = 0;
    uint32_t size = 0;
    uint32_t records = 0;
    std::memcpy(&version, blob.data() + 4, 2);
    std::memcpy(&headerSize, blob.data() + 6, 2);
    std::memcpy(&size, blob.data() + 8, 4);
    std::memcpy(&records, blob.data() + 16, 4);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(headerSize, 32);
    EXPECT_EQ(size, blob.size());
    // An assembly's component is a record of its own, and the empty assembly still takes one.
    EXPECT_EQ(records,
              1u + 2u + 2u + 1u);  // summary, two components, two assemblies and one of their components
}

TEST(SpecsBlob, ZeroPaddingBehindTheBlobIsIgnored)
{
    std::vector<std::byte> blob = WriteSpecsBlob(SmallSpecs());
    // Rounds up to a multiple of 32 and adds 64 zero bytes, so there is padding even if the size
    // was a multiple already: 1000 bytes would become 1024 + 64 = 1088.
    blob.resize((blob.size() + 31) / 32 * 32 + 64, std::byte{0});
    Specs read;
    std::string error;
    EXPECT_EQ(ReadSpecsBlob(blob, read, error), kOk) << error;
}

TEST(SpecsBlob, DamagedBlobsAreRefusedWithTheirReason)
{
    const std::vector<std::byte> good = WriteSpecsBlob(SmallSpecs());
    // The first component record starts behind the header (32) and the summary record (8 + 40).
    constexpr std::size_t kComponent = 32 + 48;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::byte>&)> damage;
        const char* reason;
    };
    // The cases before the first FixCrc either damage the header, truncate the blob or want the
    // CRC mismatch itself. The later ones repair the CRC, since otherwise they would all end in
    // that mismatch.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "too few for a header"},
        {"cut inside the header", [](auto& b) { b.resize(20); }, "too few for a header"},
        {"cut behind the header", [](auto& b) { b.resize(b.size() - 1); }, "announces"},
        {"wrong magic", [](auto& b) { b[0] = std::byte{'X'}; }, "signature"},
        {"newer version", [](auto& b) { Put<uint16_t>(b, 4, 2); }, "version 2"},
        {"header size too small", [](auto& b) { Put<uint16_t>(b, 6, 8); }, "header size"},
        {"flipped bit", [](auto& b) { b[kComponent + 20] ^= std::byte{0x01}; }, "CRC mismatch"},
        {"more records announced",
         [](auto& b) {
             Put<uint32_t>(b, 16, 99);
             FixCrc(b);
         },
         "runs past the end"},
        {"fewer records announced",
         [](auto& b) {
             // Reading stops after the summary and the first component, which leaves the remaining
             // records as unexplained bytes.
             Put<uint32_t>(b, 16, 2);
             FixCrc(b);
         },
         "follow the last record"},
        {"body size past the end",
         [](auto& b) {
             // The body size is the 32-bit field four bytes into a record, behind the type.
             Put<uint32_t>(b, kComponent + 4, 0x7FFFFFFF);
             FixCrc(b);
         },
         "runs past the end"},
        {"unknown record type",
         [](auto& b) {
             Put<uint16_t>(b, kComponent, 9);
             FixCrc(b);
         },
         "unknown record type 9"},
        {"component of unknown type",
         [](auto& b) {
             // Skips the record header (8), the assembly index (4) and the first four bytes of the
             // properties to reach the component type.
             Put<uint32_t>(b, kComponent + 8 + 4 + 4, 42);
             FixCrc(b);
         },
         "unknown type 42"},
        {"component of a missing assembly",
         [](auto& b) {
             // The body begins with the index of the owning assembly, and the blob holds only two
             // assemblies.
             Put<uint32_t>(b, kComponent + 8, 5);
             FixCrc(b);
         },
         "missing assembly 5"},
        {"parameters longer than their record",
         [](auto& b) {
             // The length of the parameter text follows the assembly index (4) and the properties
             // (192).
             Put<uint32_t>(b, kComponent + 8 + 4 + 192, 5000);
             FixCrc(b);
         },
         "malformed"},
        {"summary not first",
         [](auto& b) {
             // Offset 32 is the type of the very first record, which must be the summary.
             Put<uint16_t>(b, 32, 3);
             FixCrc(b);
         },
         "first record"},
    };
    for (const Case& c : cases) {
        std::vector<std::byte> blob = good;
        c.damage(blob);
        Specs read;
        std::string error;
        EXPECT_EQ(ReadSpecsBlob(blob, read, error), kInvalidSpecs) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // A refusal must not hand out a partial result, even when the fault shows only after a
        // component was read, as with too few announced records.
        EXPECT_TRUE(read.components.empty()) << c.name;
    }
}

TEST(SpecsBlob, RandomDamageIsRefusedOrReadWithinTheBlob)
{
    // Damage that keeps the CRC right reaches every structural check; each read must
    // stay inside the blob (the sanitizer build checks that) and either refuse it or
    // give specs that write back to a blob that reads again.
    const std::vector<std::byte> good = WriteSpecsBlob(SmallSpecs());
    // The fixed seed repeats the same damage on each run with the same standard library.
    std::mt19937 random(1234);
    // Starts at 16 to leave the size field alone, because FixCrc relies on it.
    std::uniform_int_distribution<std::size_t> offset(16, good.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::byte> blob = good;
        // One to four bytes are changed per round. A new value may equal the old one, so a blob
        // can also stay valid.
        for (int change = 0; change < 1 + round % 4; ++change)
            blob[offset(random)] = std::byte(value(random));
        FixCrc(blob);
        Specs read;
        std::string error;
        if (ReadSpecsBlob(blob, read, error) != kOk) {
            ++refused;
            continue;
        }
        Specs again;
        EXPECT_EQ(ReadSpecsBlob(WriteSpecsBlob(read), again, error), kOk) << error;
    }
    // Proves that the damage reached some check; an exact count would depend on the library's
    // random distribution.
    EXPECT_GT(refused, 0);
}

}  // namespace
