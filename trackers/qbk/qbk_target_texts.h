#pragma once
// The texts the QBK mover shows about its targets: a translated text filled with a
// name or a face number, the target status line, and the faces of the
// tracker-mounted scanner.

#include <cstdint>
#include <string>

#include "trackers/qbk/tracker_records.h"

// `translated` with `value` in place of its "%s" when it holds exactly one "%s" and
// no other conversion ("%%" is a plain percent sign); otherwise the text and the
// value joined by a blank, so that a faulty translation never drives the formatter.
std::string FormatTranslatedWithText(const std::string& translated, const std::string& value);

// "1" to "4" for faces 1 to 4, "?" for any other id.
std::string QBKFaceNumberText(int32_t faceId);

// The status line of a target: `targetText` (a translation with the name) when the
// target has a GUID text, then a blank and `faceText` (with the face number) when
// it has a face text.
std::string QBKTargetStatusText(const sQBKTarget& target, const std::string& targetText,
                                const std::string& faceText);

// The face name of the scanner with sensor type `sensorType` (51 or 61) for probe
// index 0 to 3. False with the reason in `error` otherwise.
bool QBKScannerFaceName(int32_t sensorType, int32_t probeIndex, std::string& name, std::string& error);
