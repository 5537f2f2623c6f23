#pragma once
// Probe template files: "<FactorySpecs>\Probes\*.txt", each a probe specs file
// that the kinematic model reads. With a probe description the file whose
// description matches (without regard to case) is found; without one the operator
// chooses among the laser scanner probe templates. The search uses a model object
// of its own.

#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "movers/mover_context.h"

// One template offered to the operator: "07 - Surface probe.txt" gives 7 and
// "Surface probe"; "Surface.txt" gives -1 and "Surface".
struct sProbeTemplateOffer {
    long nNumber = -1;
    std::string strName;
};
sProbeTemplateOffer ProbeTemplateOfferFromFileName(const std::string& fileName);
// The path of an offer: "%s\Probes\%s.txt" or "%s\Probes\%02ld - %s.txt".
std::string ProbeTemplatePath(const std::string& folder, const sProbeTemplateOffer& offer);

// 0 with `path` set; 0x25145E0D when no template has the description; 0x25145E22
// when the operator cancels; the listing's Win32 error when the folder cannot be
// listed. Errors are logged and shown in the service message box.
ResultCode GetProbeTemplateFilePath(const sMoverContext& context, std::string& path, const char* description);
