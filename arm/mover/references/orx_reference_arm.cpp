// COrx: its reference operations, and the mover as those operations see it.
#include "arm/mover/references/orx_reference_arm.h"

namespace {

// What an operation gives for a request of another size than the record's.
ResultCode WithRequest(std::span<const std::byte> bytes,
                       const std::function<ResultCode(const sReferenceRequest&)>& run)
{
    // A request of the wrong size ends here with ORX_ERROR_BAD_ARGUMENT_SIZE, so run, and with it
    // m_pReferences, only ever sees a completely filled record.
    sReferenceRequest request{};
    if (!ReadReferenceRequest(bytes, request)) return ORX_ERROR_BAD_ARGUMENT_SIZE;
    return run(request);
}

}  // namespace

void COrx::MakeReferenceOperations()
{
    // The adapter has to exist first: cOrxReferences keeps references to it and to m_context, so
    // both must outlive m_pReferences. The operations below use m_pReferences without a null check
    // and need this call before them.
    m_pReferenceArm = std::make_unique<cReferenceArm>(*this);
    m_pReferences = std::make_unique<cOrxReferences>(*m_pReferenceArm, m_context);
}

ResultCode COrx::AddReference(std::span<const std::byte> request)
{
    return WithRequest(request,
                       [this](const sReferenceRequest& r) { return m_pReferences->AddReference(r); });
}

ResultCode COrx::DeleteReference(std::span<const std::byte> request)
{
    return WithRequest(request,
                       [this](const sReferenceRequest& r) { return m_pReferences->DeleteReference(r); });
}

ResultCode COrx::ModifyReference(std::span<const std::byte> request)
{
    return WithRequest(request,
                       [this](const sReferenceRequest& r) { return m_pReferences->ModifyReference(r); });
}

ResultCode COrx::SetLeap(std::span<const std::byte> request)
{
    return WithRequest(request, [this](const sReferenceRequest& r) { return m_pReferences->SetLeap(r); });
}

void COrx::ApplyReferenceTransform(std::array<double, 12>& armFrame, std::array<double, 12>& probeFrame)
{
    // Both frames are changed in place. They stay as they were while there is no reference holder
    // or the encoders are over their limit.
    m_pReferences->ApplyReferenceTransform(armFrame, probeFrame);
}
