#pragma once
// The scripted tracker's targets as the stand-in keeps them, and the objects made from them.

#include <string>

#include "vendorlibs/qbk/qbk_script.h"

namespace qbk::standin {

struct ScriptedTarget {
    QBKScriptedTarget numbers{};  // the numbers; its text pointers are not kept
    std::u16string guid, name, text, text2, probeNumberText, faceText;
    std::u16string tipIdentifier, tipName, tipText, tipText3, tipText4;

    explicit ScriptedTarget(const QBKScriptedTarget& script);
};

}  // namespace qbk::standin
