/*
 * Holds the parts of the transport base class that store settings and record errors.
 */
#include "arm/transport/orx_comm.h"

#include "foundation/result_codes.h"

void COrxComm::SetRetryCount(int32_t count)
{
    if (count != 0) m_iRetryCount = count;
}

std::string COrxComm::GetErrorText(uint32_t code) const
{
    return ::GetErrorText(code);
}

bool COrxComm::SetMaxReadSize(uint32_t bytes)
{
    m_dwMaxReadSize = bytes;
    return true;
}

bool COrxComm::SetMaxWriteSize(uint32_t bytes)
{
    m_dwMaxWriteSize = bytes;
    return true;
}

bool COrxComm::SetErrorCode(uint32_t code)
{
    m_dwLastErrorCode = code;
    // Lets a caller store the reason and fail in one return statement.
    return code == 0;
}
