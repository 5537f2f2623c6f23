#pragma once
// The current arm's reference operations: adding, deleting and modifying its
// references, selecting the active leapfrog, choosing which references take part
// in the check, and the check of every solved reading.
//
// Permanent references are reference components of the reference-holder assembly
// (kind 1, id 123456789, "REFERENCE_HOLDER_ASSEMBLY") of the arm's user specs,
// kept in arm memory block 2; every change rewrites those specs through a model of
// its own, writes them to the arm and loads them again, which builds the arm's
// reference holder anew. Temporary references live only in the holder and its
// temporary references file.
//
// Threads: the request operations run on the thread that executes the client's
// request, the check on the thread that solves positions. The holder is replaced
// only under the mover's model lock, which the check holds too.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "arm/motherboard/motherboard.h"
#include "movers/mover_context.h"
#include "references/holder/reference_check_host.h"
#include "references/holder/reference_holder.h"
#include "references/reference_request.h"
#include "vendorlibs/kinematics/kinetra.h"

inline constexpr uint32_t kReferenceAssemblyKind = 1;
inline constexpr uint64_t kReferenceAssemblyId = 123456789;
inline constexpr char kReferenceAssemblyName[] = "REFERENCE_HOLDER_ASSEMBLY";

// What the reference operations need of the arm mover besides the signals.
class IOrxReferenceArm : public IReferenceArm {
public:
    virtual COrxMotherboard& Motherboard() = 0;
    // The user specs (memory block 2) as the mover keeps them.
    virtual std::vector<std::byte>& UserSpecs() = 0;
    // Loads the mover's kinematic model from its user specs again, which builds its
    // reference holder anew; 0 or the failure's code.
    virtual ResultCode ReloadUserSpecs() = 0;
    // The mover's reference holder; none while its specs hold no reference-holder
    // assembly. Read and replaced under the model lock; the caller's copy keeps the
    // holder alive while a change of specs replaces it.
    virtual std::shared_ptr<cReferenceHolder> ReferenceHolder() = 0;
    virtual void ReplaceReferenceHolder(std::shared_ptr<cReferenceHolder> holder) = 0;
    virtual std::recursive_mutex& ModelLock() = 0;
    // Makes the next cycle identify the mounted probe again.
    virtual void ResetCurrentProbe() = 0;
    virtual bool EncodersOverLimit() = 0;
};

// The on-screen display and the message box of the mover's services, for the
// notices of the reference check. The mover reaches no notification-area window.
class cMoverReferenceDisplay : public IReferenceDisplay {
public:
    explicit cMoverReferenceDisplay(const sMoverContext& context) : m_context(context) {}
    bool ShowBalloon(const std::string&, const std::string&) override { return false; }
    bool HasOnScreenDisplay() override { return m_context.pOSD != nullptr; }
    // The text over the picture, for the picture's display time.
    void ShowPictureText(const std::filesystem::path& picture, const std::string& text, uint32_t durationMs,
                         uint32_t colour) override;
    void ShowText(const std::string& text, uint32_t colour) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;

private:
    const sMoverContext& m_context;
};

class cOrxReferences {
public:
    cOrxReferences(IOrxReferenceArm& arm, const sMoverContext& context, ReferenceProcessLauncher launch = {});

    // Loads the file named by the request, which must lie in the References
    // folder, and adds it: a temporary leapfrog to the holder and its file, any
    // other reference to the user specs.
    ResultCode AddReference(const sReferenceRequest& request);
    // Deletes the reference with the request's id.
    ResultCode DeleteReference(const sReferenceRequest& request);
    // Operation 2 renames the reference with the request's id and sets its macros;
    // 4 keeps every reference but the one at the request's position out of the
    // check; 5 takes them all in again.
    ResultCode ModifyReference(const sReferenceRequest& request);
    // Makes the leapfrog at the request's position the active one (-1: the last).
    ResultCode SetLeap(const sReferenceRequest& request);
    // Checks one solved reading (the arm's frame and the probe's frame, each three
    // axes and the origin) against the references; the active leapfrog and a
    // locked locator carry both frames into their own frame.
    void ApplyReferenceTransform(std::array<double, 12>& armFrame, std::array<double, 12>& probeFrame);

    cReferenceCheckHost& CheckHost() { return m_Host; }

private:
    using SpecsChange = std::function<void(kinematics::cKinetra& model, ResultCode& result)>;
    // Reads the user specs from the arm, applies `change` to the reference-holder
    // assembly in a model of its own (adding the assembly when `addAssembly`),
    // writes the specs back and reloads them.
    void RewriteUserSpecs(ResultCode& result, bool addAssembly, const SpecsChange& change);
    std::shared_ptr<cReferenceHolder> HolderOrRaise(ResultCode& result);

    IOrxReferenceArm& m_arm;
    const sMoverContext& m_context;
    cMoverReferenceDisplay m_Display;
    cReferenceCheckHost m_Host;
};

// Selects the model's reference-holder assembly and makes the holder of its
// references, followed by the temporary references of the file; none when the
// model has no such assembly.
std::unique_ptr<cReferenceHolder> BuildReferenceHolder(kinematics::cKinetra& model,
                                                       const CKeltSettings& settings);

// The request record of a client's request bytes; false for another size.
bool ReadReferenceRequest(std::span<const std::byte> bytes, sReferenceRequest& request);
