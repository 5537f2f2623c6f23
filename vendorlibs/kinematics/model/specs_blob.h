#pragma once
// The specs blob: the binary form of the specs that the arm keeps in its memory
// blocks 1 (factory) and 2 (user), that specs files (".sb") hold and that clients
// read and write. All integers are little-endian.
//
// Header, 32 bytes:
//   0  char[4]  magic "KSPB"
//   4  uint16   format version: 1
//   6  uint16   header size: 32
//   8  uint32   blob size: header and records; bytes behind it (the zero padding of
//               a memory block) are ignored
//  12  uint32   CRC-32 (the zlib / ISO-HDLC polynomial) of the bytes from offset 16
//               up to the blob size
//  16  uint32   record count
//  20  uint32   reserved, 0
//  24  uint64   reserved, 0
//
// Records follow the header, each an 8-byte head and a body:
//   0  uint16   record type
//   2  uint16   reserved, 0
//   4  uint32   body size
//   8  body
//
// Record types:
//   1  arm summary: the 40-byte sArmInformationBlock; exactly one, the first record
//   2  assembly: uint32 kind, uint64 id, uint16 name size, the name (UTF-8, at most
//      255 bytes)
//   3  component: uint32 owner (0xFFFFFFFF for the whole specs, else the index of an
//      assembly written before it), the 192-byte SpecsComponent, uint32 parameters
//      size, the parameters (at most 256 KiB)
//
// A blob is refused (kInvalidSpecs, with the reason in the error text) when its
// magic is wrong, its version is newer, a header or record runs past the blob size,
// the CRC does not match, a body size does not fit its record type, a record type
// is unknown, an owner names no assembly, a component type is outside 1 to 7, the
// summary is missing or repeated, or a count or size exceeds the limits below.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "vendorlibs/kinematics/model/specs.h"
#include "vendorlibs/kinematics/result.h"

namespace kinematics {

inline constexpr uint16_t kSpecsBlobVersion = 1;
inline constexpr std::size_t kSpecsBlobHeaderSize = 32;
inline constexpr std::size_t kMaxSpecsBlobSize = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxAssemblies = 1024;
inline constexpr std::size_t kMaxComponents = 4096;
inline constexpr std::size_t kMaxAssemblyNameBytes = 255;

ResultCode ReadSpecsBlob(std::span<const std::byte> blob, Specs& specs, std::string& error);
std::vector<std::byte> WriteSpecsBlob(const Specs& specs);

}  // namespace kinematics
