#pragma once
// The specs as values: the arm's summary, the components that belong to the whole
// specs (the arm, its probes, temperature compensation, camera, volume extenders)
// and the assemblies (calibration profiles and the reference-holder assembly) with
// their own components (a profile component, reference components).

#include <cstdint>
#include <string>
#include <vector>

#include "vendorlibs/kinematics/model/records.h"

namespace kinematics {

// One component: its properties and its parameters. For every type but references
// the parameters are a vars block (vendorlibs/kinematics/vars_block.h); a
// reference keeps its block of the reference-holder text as it was given.
struct Component {
    SpecsComponent properties;
    std::string vars;
};

struct Assembly {
    uint32_t kind = 0;
    uint64_t id = 0;
    std::string name;  // UTF-8
    std::vector<Component> components;
};

struct Specs {
    sArmInformationBlock summary;
    std::vector<Component> components;
    std::vector<Assembly> assemblies;
};

// The assembly that holds the arm's permanent references.
inline constexpr uint32_t kReferenceHolderAssemblyKind = 1;
inline constexpr uint64_t kReferenceHolderAssemblyID = 123456789;

}  // namespace kinematics
