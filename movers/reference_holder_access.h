#pragma once
// What the mover base needs of its reference holder: its current reference name.
// The mover owns exactly one holder (or none); replacing it happens under the
// model lock (see CPCMM::ReplaceReferenceHolder).

#include <string>

class IReferenceHolder {
public:
    virtual ~IReferenceHolder() = default;
    virtual std::string GetCurrentReferenceName() const = 0;
};
