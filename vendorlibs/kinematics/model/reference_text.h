#pragma once
// Reference blocks of a reference-holder text, the text in which the system hands
// references to the library and gets them back:
//   "[SOR]", the kind (1, 2, 4, 8 locators, 257 leapfrog), the enabled, locked and
//   excluded flags (one line each), the reference's own export, "[EOR]".
// Lines end with CR LF or LF and are compared after trimming blanks. The library
// keeps each block as it was given (with CR LF line ends) and reads from it only
// the reference's ID and name:
//   leapfrog: name on the second and ID (decimal) on the fourth line of its export;
//   locators: the lines after "[NAME]" and "[GUID]"; the ID is the first sixteen
//   hexadecimal digits of the GUID text with the dashes removed (a text that starts
//   with another character gives 0).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vendorlibs/kinematics/result.h"

namespace kinematics {

struct ReferenceBlock {
    uint32_t kind = 0;
    uint64_t id = 0;
    std::string name;
    std::string text;  // "[SOR]" to "[EOR]", each line ended by CR LF
};

// kInvalidFormat with the reason for a block without "[EOR]", an unknown kind, a
// missing flag line or ID.
ResultCode SplitReferenceHolderText(std::string_view text, std::vector<ReferenceBlock>& blocks,
                                    std::string& error);
// The block with its export replaced by `exportText` (its kind and flags kept).
ResultCode ReplaceReferenceExport(const ReferenceBlock& block, std::string_view exportText,
                                  ReferenceBlock& updated, std::string& error);

}  // namespace kinematics
