#pragma once
// What the older arm's model number decides: it is read from the armspecs header
// (its first digit 1-6 starts it, four digits are kept) and, with the specs type,
// chooses the arm kind, the arm model, the arm-type code handed to the arm object
// and whether probes are identified over the one-wire bus.

#include <cstdint>
#include <string>

struct sTaveroModelNumber {
    int32_t nModel = 0;
    std::string strText;  // empty until a header held a model number
};

struct sTaveroArmChoice {
    uint8_t btArmKind = 1;  // 1; 2 for models 5001-5099; 3 above 5100
    int32_t nArmModel = 5;  // eArmModel: 5 Tavero, 6 Tavero7, 7 Palver
    int32_t nArmTypeCode = 1;
    bool bOneWire = false;
    sTaveroModelNumber Model;
};

// The model number of an armspecs header, or `previous` when it holds none.
sTaveroModelNumber ReadTaveroModelNumber(const std::string& header, const sTaveroModelNumber& previous);
// The choice for `model` and the specs type, starting from the mover's `current` values.
sTaveroArmChoice ChooseTaveroArm(const sTaveroModelNumber& model, double specsType,
                                 const sTaveroArmChoice& current);
