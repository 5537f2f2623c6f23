#pragma once
// cLeapfrog: a fixed transform that carries readings taken after the arm was moved
// back into the frame of its former place. Read from a leapfrog file, from a block
// of the temporary references file, or measured from six points.

#include "references/components/reference.h"

class cLeapfrog : public cReference {
public:
    using cReference::Init;

    // Loads the file; ok when the load succeeded.
    ResultCode LoadAndCheckKind(std::string_view path, bool* ok) override;
    // The leapfrog text (its lines split at line feeds).
    ResultCode Init(const char* text, std::size_t length) override;
    // Reads the whole file as text, then the text Init; 0x25145E1B when the file
    // cannot be opened.
    ResultCode Init(std::string_view path) override;
    ResultCode ExportVarsBlock(std::string& out, std::string_view prefix) override;
    using cReference::ExportVarsBlock;
    // Six lines of three numbers: three targets before the move, then the same
    // targets after it. 0x25145E14 for a short line or a failed fit.
    ResultCode InitFromPoints(std::string_view text, platform::Clock& clock) override;
    std::string GetKindName() const override { return "Leapfrog"; }
    int IsLeapfrog() const override { return 1; }
    // Adds its transform to the reading's accumulated transform of its storage
    // class; the active leapfrog then carries both frames by that accumulation.
    int Check(sGeoFrame& first, sGeoFrame& second, sReferenceReading& reading) override;
    uint64_t GetId() const override { return m_qwId; }
    void SetId(uint64_t id) override { m_qwId = id; }

    sGeoTransform m_Transform;
    uint64_t m_qwId = 0;
};
