#pragma once
// The reference request record (2,092 bytes), the payload of the client request
// that adds, deletes, modifies and selects references; its texts are UTF-16,
// zero-terminated. The arm's reference operations get it whole.

#include <cstddef>
#include <cstdint>

enum eReferenceOperation : int32_t {
    REFERENCE_OPERATION_ADD = 0,
    REFERENCE_OPERATION_DELETE = 1,
    REFERENCE_OPERATION_MODIFY = 2,
    REFERENCE_OPERATION_SELECT_LEAPFROG = 3,
    REFERENCE_OPERATION_CHECK_ONE = 4,
    REFERENCE_OPERATION_CHECK_ALL = 5,
};

inline constexpr std::size_t kReferenceTextChars = 260;

#pragma pack(push, 1)
struct sReferenceRequest {
    int32_t nOperation;  // eReferenceOperation
    // Delete and modify: the reference id. Check one: the list position (64-bit).
    // Select leapfrog: the list position as int32 in the first four bytes.
    uint64_t qwReferenceId;
    char16_t wszPath[kReferenceTextChars];             // add: the reference file
    char16_t wszName[kReferenceTextChars];             // modify: the new name
    char16_t wszMacroEngaged[kReferenceTextChars];     // modify: run when it locks
    char16_t wszMacroDisengaged[kReferenceTextChars];  // modify: run when it unlocks
};
#pragma pack(pop)
static_assert(sizeof(sReferenceRequest) == 2092);
static_assert(offsetof(sReferenceRequest, qwReferenceId) == 4);
static_assert(offsetof(sReferenceRequest, wszPath) == 12);
static_assert(offsetof(sReferenceRequest, wszName) == 532);
static_assert(offsetof(sReferenceRequest, wszMacroEngaged) == 1052);
static_assert(offsetof(sReferenceRequest, wszMacroDisengaged) == 1572);

#include <string>

#include "foundation/result_codes.h"

class cReference;

// The texts of the record in the program's text (UTF-8).
std::string ReferenceRequestPath(const sReferenceRequest& request);
std::string ReferenceRequestName(const sReferenceRequest& request);
std::string ReferenceRequestMacroEngaged(const sReferenceRequest& request);
std::string ReferenceRequestMacroDisengaged(const sReferenceRequest& request);
// Modify: gives the reference the record's name and macros. A macro that names no
// program of the macros folder is refused (0x25145E42, logged) and the reference
// is left unchanged.
ResultCode ApplyModifiedTexts(const sReferenceRequest& request, cReference& reference);
// The list position of "select leapfrog": the int32 at offset 4.
int32_t ReferenceRequestLeapPosition(const sReferenceRequest& request);
