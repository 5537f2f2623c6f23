/*
 * Takes a model number out of header text and maps it, by number ranges, to the arm's settings.
 */
#include "legacyarms/tavero_model_number.h"

#include <cmath>
#include <cstdlib>

#include "foundation/log/log.h"

sTaveroModelNumber ReadTaveroModelNumber(const std::string& header, const sTaveroModelNumber& previous)
{
    const auto first = header.find_first_of("123456");
    if (first == std::string::npos) return previous;
    std::string text = header.substr(first, 6);
    // "410 -\n" is cut to "410". The text starts with a digit, so the search finds a character to
    // keep.
    text.erase(text.find_last_not_of(" -\n") + 1);
    text.erase(0, text.find_first_not_of(' '));
    text = text.substr(0, 4);
    LogInfo("Model : %hs", text);
    return {static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)), text};
}

// nArmTypeCode is worked out anew in each call, while arm kind, arm model and bOneWire keep their
// current value where no range matches. Model 5150 gives kind 3, one-wire and code 18; model 4150
// gives arm model 7 and code 19.
sTaveroArmChoice ChooseTaveroArm(const sTaveroModelNumber& model, double specsType,
                                 const sTaveroArmChoice& current)
{
    sTaveroArmChoice choice = current;
    choice.Model = model;
    choice.nArmTypeCode = std::fabs(specsType - 2) < 1e-6 ? 2 : 1;
    const int32_t number = model.nModel;
    if (number >= 5001 && number <= 5099) choice.btArmKind = 2;
    if (number > 5100) {
        choice.bOneWire = true;
        choice.btArmKind = 3;
    }
    if (number < 4200) {
        if (number >= 4000) choice.nArmModel = 7;
        if (number > 4100) {
            choice.nArmTypeCode = 19;
            return choice;
        }
    }
    if (number > 5000 && number < 5200) choice.nArmTypeCode = 18;
    return choice;
}
