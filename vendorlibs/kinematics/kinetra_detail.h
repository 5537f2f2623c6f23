#pragma once
// Helpers shared by the files that implement cKinetra.

#include <span>
#include <string_view>

#include "platform/format.h"
#include "platform/text.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace kinematics {

template <class... Args>
ResultCode cKinetra::Fail(ResultCode code, std::string_view format, const Args&... args)
{
    return FailWith(code, platform::Format(format, args...));
}

namespace detail {

// The probe of a specs files folder.
inline constexpr uint64_t kFixedProbeID = 1;
inline constexpr const char* kFixedProbeName = "Contact 15 mm";

// Writes a component name into its narrow field, cut to fit.
inline void SetName(SpecsComponent& properties, std::string_view name)
{
    platform::WriteAnsiField(name, std::as_writable_bytes(std::span<char>(properties.szName)));
}

// Makes both texts of the properties end inside their arrays, whatever a blob or a
// caller put there, so that no reader runs past them.
inline void TerminateTexts(SpecsComponent& properties)
{
    properties.szName[sizeof(properties.szName) - 1] = '\0';
    properties.szCalculationComputerName[sizeof(properties.szCalculationComputerName) - 1] = '\0';
}

// The component ID by value: the record is packed, so no reference may bind to it.
inline uint64_t IdOf(const SpecsComponent& properties)
{
    return properties.qwComponentID;
}

inline std::string NameOf(const SpecsComponent& properties)
{
    return platform::ReadAnsiField(std::as_bytes(std::span<const char>(properties.szName)));
}

}  // namespace detail
}  // namespace kinematics
