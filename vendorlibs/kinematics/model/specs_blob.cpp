/*
 * Converts specs to their binary blob and back. Reading checks the header, then the CRC, then
 * walks the records, handing each body to one switch that files it into a local Specs; the
 * caller's object receives the result after the last check. Writing emits a header with
 * placeholders, the summary, the specs' own components and each assembly directly followed by its
 * components, then patches size, count and CRC. That record order matters because a component
 * names its assembly by the index of one already read.
 */
#include "vendorlibs/kinematics/model/specs_blob.h"

#include <array>
#include <cstring>

#include <zlib.h>

#include "platform/format.h"
#include "vendorlibs/kinematics/model/byte_io.h"
#include "vendorlibs/kinematics/model/vars_block.h"

namespace kinematics {

namespace {

constexpr std::array<char, 4> kMagic{'K', 'S', 'P', 'B'};
constexpr uint16_t kRecordSummary = 1;
constexpr uint16_t kRecordAssembly = 2;
constexpr uint16_t kRecordComponent = 3;
constexpr uint32_t kOwnerSpecs = 0xFFFFFFFF;
// The CRC starts behind the blob size (offset 8) and the CRC field (offset 12), since a checksum
// cannot cover itself. The record count at offset 16 is the first field it covers.
constexpr std::size_t kCrcStart = 16;

uint32_t Crc32(std::span<const std::byte> bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB per call; specs blobs are far smaller.
    return static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Returns the result code as well as setting the text, so that a failed check can refuse and leave
// in one return statement.
ResultCode Refuse(std::string& error, std::string text)
{
    error = "specs blob refused: " + text;
    return kInvalidSpecs;
}

// Reads one record body into the specs; the reader covers exactly the body.
ResultCode ReadRecord(uint16_t type, detail::ByteReader& body, Specs& specs, bool& haveSummary,
                      std::string& error)
{
    switch (type) {
        case kRecordSummary: {
            if (haveSummary) return Refuse(error, "the arm summary occurs twice");
            // A body longer than its fields is refused just like a short one, hence the test that
            // nothing remains.
            if (!body.Read(specs.summary) || body.Remaining() != 0 ||
                specs.summary.dwSize != sizeof(sArmInformationBlock))
                return Refuse(error, "the arm summary record has a wrong size");
            haveSummary = true;
            return kOk;
        }
        case kRecordAssembly: {
            if (specs.assemblies.size() >= kMaxAssemblies) return Refuse(error, "too many assemblies");
            Assembly assembly;
            uint16_t nameSize = 0;
            // The conditions run left to right, so an oversized name length is refused before the
            // name is read. A 3-byte name needs a body of exactly 4 + 8 + 2 + 3 = 17 bytes.
            if (!body.Read(assembly.kind) || !body.Read(assembly.id) || !body.Read(nameSize) ||
                nameSize > kMaxAssemblyNameBytes || !body.ReadBytes(nameSize, assembly.name) ||
                body.Remaining() != 0)
                return Refuse(error,
                              platform::Format("assembly record %zu is malformed", specs.assemblies.size()));
            specs.assemblies.push_back(std::move(assembly));
            return kOk;
        }
        case kRecordComponent: {
            uint32_t owner = 0;
            Component component;
            uint32_t varsSize = 0;
            if (!body.Read(owner) || !body.Read(component.properties) || !body.Read(varsSize) ||
                varsSize > kMaxVarsBlockBytes || !body.ReadBytes(varsSize, component.vars) ||
                body.Remaining() != 0)
                return Refuse(error, "a component record is malformed");
            const uint32_t componentType = component.properties.Type;
            if (componentType < COMPONENT_ARM || componentType > COMPONENT_VOLUME_EXTENDER)
                return Refuse(error, platform::Format("a component has the unknown type %lu", componentType));
            // The limit applies to the specs' own components and those of all assemblies together,
            // not to each list.
            std::size_t total = specs.components.size();
            for (const Assembly& assembly : specs.assemblies) total += assembly.components.size();
            if (total >= kMaxComponents) return Refuse(error, "too many components");
            // The marker is tested before the index and cannot collide with one, as at most 1024
            // assemblies are accepted. With two assemblies read so far, owners 0 and 1 are valid
            // and 2 is refused, even if a third assembly follows later.
            if (owner == kOwnerSpecs) {
                specs.components.push_back(std::move(component));
            } else if (owner < specs.assemblies.size()) {
                specs.assemblies[owner].components.push_back(std::move(component));
            } else {
                return Refuse(error,
                              platform::Format("a component belongs to the missing assembly %lu", owner));
            }
            return kOk;
        }
        default:
            return Refuse(error, platform::Format("unknown record type %u", type));
    }
}

void WriteRecordHead(detail::ByteWriter& out, uint16_t type, std::size_t bodySize)
{
    out.Write(type);
    out.Write(uint16_t{0});
    out.Write(static_cast<uint32_t>(bodySize));
}

void WriteComponent(detail::ByteWriter& out, uint32_t owner, const Component& component)
{
    // The announced size must equal the sum of the four writes below, because the reader refuses a
    // body with missing or surplus bytes. With a 192-byte SpecsComponent and 100 bytes of
    // parameters it is 4 + 192 + 4 + 100 = 300.
    WriteRecordHead(out, kRecordComponent, 4 + sizeof(SpecsComponent) + 4 + component.vars.size());
    out.Write(owner);
    out.Write(component.properties);
    out.Write(static_cast<uint32_t>(component.vars.size()));
    out.WriteBytes(component.vars);
}

}  // namespace

// On failure `specs` is left empty rather than with its former content, and `error` holds the
// reason.
ResultCode ReadSpecsBlob(std::span<const std::byte> blob, Specs& specs, std::string& error)
{
    specs = Specs{};
    if (blob.size() < kSpecsBlobHeaderSize)
        return Refuse(error, platform::Format("%zu bytes are too few for a header", blob.size()));
    detail::ByteReader header(blob);
    std::array<char, 4> magic{};
    uint16_t version = 0;
    uint16_t headerSize = 0;
    uint32_t blobSize = 0;
    uint32_t storedCrc = 0;
    uint32_t recordCount = 0;
    // The results of these reads are not tested because the size check above guarantees 32 bytes
    // and only 20 are read here.
    header.Read(magic);
    header.Read(version);
    header.Read(headerSize);
    header.Read(blobSize);
    header.Read(storedCrc);
    header.Read(recordCount);
    if (magic != kMagic) return Refuse(error, "it does not start with the specs blob signature");
    if (version == 0 || version > kSpecsBlobVersion)
        return Refuse(error, platform::Format("format version %u is not supported (at most %u)", version,
                                              kSpecsBlobVersion));
    // A header longer than 32 bytes is accepted, and the records are then looked for behind it.
    // The two bounds together keep the blob size at 32 or more, so the subtractions below cannot
    // wrap.
    if (headerSize < kSpecsBlobHeaderSize || headerSize > blobSize)
        return Refuse(error, platform::Format("header size %u is wrong", headerSize));
    // Must come before the CRC, whose subspan would otherwise reach past the given bytes.
    if (blobSize > blob.size() || blobSize > kMaxSpecsBlobSize)
        return Refuse(error,
                      platform::Format("it announces %lu bytes but %zu are given", blobSize, blob.size()));
    const uint32_t crc = Crc32(blob.subspan(kCrcStart, blobSize - kCrcStart));
    if (crc != storedCrc)
        return Refuse(error,
                      platform::Format("CRC mismatch (stored 0x%08lx, computed 0x%08lx)", storedCrc, crc));

    // Records are collected here so that a refusal halfway through leaves no partial specs with
    // the caller.
    Specs read;
    detail::ByteReader records(blob.subspan(headerSize, blobSize - headerSize));
    bool haveSummary = false;
    for (uint32_t index = 0; index < recordCount; ++index) {
        uint16_t type = 0;
        uint16_t reserved = 0;
        uint32_t bodySize = 0;
        if (!records.Read(type) || !records.Read(reserved) || !records.Read(bodySize) ||
            !records.Has(bodySize))
            return Refuse(error, platform::Format("record %lu runs past the end of the blob", index));
        if (index == 0 && type != kRecordSummary)
            return Refuse(error, "the first record is not the arm summary");
        // The offset counts from the end of the header, so the header size is added back. For the
        // first record that is 32 + 8 = 40; its 40-byte body ends at 80, where the next record
        // head starts.
        detail::ByteReader body(blob.subspan(headerSize + records.Offset(), bodySize));
        if (const ResultCode result = ReadRecord(type, body, read, haveSummary, error); result != kOk)
            return result;
        records.Skip(bodySize);
    }
    // Catches a record count of 0, where the loop and its first-record check never run.
    if (!haveSummary) return Refuse(error, "it holds no arm summary");
    if (records.Remaining() != 0)
        return Refuse(error, platform::Format("%zu bytes follow the last record", records.Remaining()));
    specs = std::move(read);
    return kOk;
}

std::vector<std::byte> WriteSpecsBlob(const Specs& specs)
{
    detail::ByteWriter out;
    out.Write(kMagic);
    out.Write(kSpecsBlobVersion);
    out.Write(static_cast<uint16_t>(kSpecsBlobHeaderSize));
    out.Write(uint32_t{0});  // blob size, patched below
    out.Write(uint32_t{0});  // CRC, patched below
    out.Write(uint32_t{0});  // record count, patched below
    out.Write(uint32_t{0});
    out.Write(uint64_t{0});

    // Starts at 1 for the summary, which is always written.
    uint32_t recordCount = 1;
    WriteRecordHead(out, kRecordSummary, sizeof(sArmInformationBlock));
    // A copy, because the size field is set here whatever the caller left in it; the reader
    // refuses a summary with any other value.
    sArmInformationBlock summary = specs.summary;
    summary.dwSize = sizeof(sArmInformationBlock);
    out.Write(summary);
    for (const Component& component : specs.components) {
        WriteComponent(out, kOwnerSpecs, component);
        ++recordCount;
    }
    for (std::size_t index = 0; index < specs.assemblies.size(); ++index) {
        const Assembly& assembly = specs.assemblies[index];
        // Longer names are cut to 255 bytes, the most the reader accepts. The record size must be
        // taken from the cut name.
        const std::string name = assembly.name.substr(0, kMaxAssemblyNameBytes);
        WriteRecordHead(out, kRecordAssembly, 4 + 8 + 2 + name.size());
        out.Write(assembly.kind);
        out.Write(assembly.id);
        out.Write(static_cast<uint16_t>(name.size()));
        out.WriteBytes(name);
        ++recordCount;
        for (const Component& component : assembly.components) {
            WriteComponent(out, static_cast<uint32_t>(index), component);
            ++recordCount;
        }
    }
    // The CRC comes last because it covers the record count at offset 16. The blob size at offset
    // 8 lies outside its range.
    out.Patch(8, static_cast<uint32_t>(out.Size()));
    out.Patch(16, recordCount);
    out.Patch(12, Crc32(std::span<const std::byte>(out.Bytes()).subspan(kCrcStart)));
    return std::move(out.Bytes());
}

}  // namespace kinematics
