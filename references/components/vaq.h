#pragma once
// The locators (cVAQ): a plate or fixture with a known pattern of conical seats.
// The probe ball rests in three seats in turn; when the three rests match three
// seats of the pattern, the locator locks and maps every later reading into the
// pattern's frame. Three rests on one seat of the locked pattern unlock it.
// Four kinds differ in how the pattern is stored and matched: grid (cGridVAQ),
// space (cSpaceVAQ), tool (cTooVAQ) and part (cPartVAQ).
//
// The file reader and writer are in references/files/vaq_file.cpp, the lock
// algorithm in references/locator/.

#include "references/components/reference.h"
#include "references/locator/position_history.h"
#include "references/locator/seat_pattern.h"

// A match of three rests onto the pattern.
struct sLocatorMatch {
    sGeoTransform Transform;  // arm frame -> pattern frame
    double dBestFit = -1.0;   // largest residual of the fit
    int32_t nIndices[3] = {0, 0, 0};
    std::string strItemName;  // tool and part locators: what was found
};

class cVAQ : public cReference {
public:
    static constexpr double kStableDistance = 0.05;
    static constexpr double kGestureRepeatDistance = 0.25;
    static constexpr double kGestureSeatDistance = 7.5;
    static constexpr double kDiameterDivisor = 1.414213562;
    static constexpr double kFitTolerance = 1e-6;
    static constexpr std::size_t kMaxItemNameBytes = 63;

    using cReference::ExportVarsBlock;
    using cReference::Init;

    // Loads the file; ok when its kind is this class's kind.
    ResultCode LoadAndCheckKind(std::string_view path, bool* ok) override;
    // Writes the text to a private temporary file, loads it, deletes it;
    // 0x25145E1B when the file cannot be written.
    ResultCode Init(const char* text, std::size_t length) override;
    // The locator file reader; 0x25145E16 for a file that cannot be opened or read,
    // 0x25145E1B for one without GUID text.
    ResultCode Init(std::string_view path) override;
    // The locator file writer; 0x25145E14 when not loaded.
    ResultCode ExportVarsBlock(std::string& out, std::string_view prefix) override;
    int Check(sGeoFrame& first, sGeoFrame& second, sReferenceReading& reading) override;
    // For 1 (locked) and 2 (unlocked): the name and the status line; else empty.
    std::string GetStatusText(int result, bool showBestFit) const override;
    // Runs the engaged macro at a lock, the disengaged one at an unlock.
    void OnLockChanged(int result, IReferenceLockActions& actions) override;
    // The item name in the program's text; empty when it does not convert.
    std::string GetItemName() const override;

    // Values line of the file.
    int32_t m_nFirstCount = 0;
    int32_t m_nSecondCount = 0;
    double m_dFileTolerance = 0.0;  // as read and written back
    double m_dReferenceDiameter = 0.0;
    // State of the lock algorithm.
    double m_dProbeDiameter = 0.0;
    double m_dTolerance = 0.0;  // the match tolerance: twice MaxBestFit
    std::string m_strItemName;  // ANSI, at most 63 bytes
    sSeatPattern m_Pattern;
    double m_dStableThreshold = kStableDistance;
    int32_t m_nPatternKind = 0;  // the kind whose pattern is loaded; 0 for none
    double m_dBestFit = -1.0;
    sGeoTransform m_LockTransform;
    int32_t m_bStable = 0;
    sGeoPoint m_StoredDirection;
    sGeoPoint m_StoredCentre;
    sGeoAxis m_LastRests[3] = {};  // oldest first
    cPositionHistory m_History;
    std::vector<sGeoPoint> m_PartPoints;  // part locators: rests so far (arm frame)

protected:
    virtual int32_t OwnKind() const = 0;         // eReferenceKind
    virtual const char* StatusWord() const = 0;  // "GRIDVAQ" ...
    virtual bool ShowsBestFit() const { return false; }
    // The first line of the status text.
    virtual std::string StatusHead() const { return m_strName; }

private:
    // Resets the lock state and loads the pattern of the locator's kind from the
    // description; raises when the point data do not read.
    void LoadPattern();
    // One reading's probe frame through the lock algorithm: 0, or 1 to 4 as the
    // lock results, 3 meaning "no change".
    int Evaluate(const sGeoFrame& first, uint32_t tick);
    int AfterRest(const sGeoAxis& rest, int pending);
    int AfterPartRest(const sGeoPoint& rest, int pending);
    // The three rests lie on one spot: the unlock gesture, when the spot is a seat.
    bool RestsMakeGesture() const;
    bool MatchGrid(sLocatorMatch& match);
    bool MatchSpaceOrTool(sLocatorMatch& match);
    bool MatchPart(sLocatorMatch& match);
    bool FitRests(const sGeoPoint (&measured)[3], const sGeoPoint (&nominal)[3], sLocatorMatch& match);
};

class cGridVAQ final : public cVAQ {
public:
    std::string GetKindName() const override { return "GridVAQ"; }

protected:
    int32_t OwnKind() const override { return REFERENCE_GRID_LOCATOR; }
    const char* StatusWord() const override { return "GRIDVAQ"; }
    bool ShowsBestFit() const override { return true; }
};

class cSpaceVAQ final : public cVAQ {
public:
    std::string GetKindName() const override { return "SpaceVAQ"; }

protected:
    int32_t OwnKind() const override { return REFERENCE_SPACE_LOCATOR; }
    const char* StatusWord() const override { return "SPACEVAQ"; }
    bool ShowsBestFit() const override { return true; }
};

class cTooVAQ final : public cVAQ {
public:
    std::string GetKindName() const override { return "TooVAQ"; }
    // At a lock, first writes the tool's name to the tool files.
    void OnLockChanged(int result, IReferenceLockActions& actions) override;

protected:
    int32_t OwnKind() const override { return REFERENCE_TOOL_LOCATOR; }
    const char* StatusWord() const override { return "TOOVAQ"; }
    std::string StatusHead() const override { return "Part: " + GetItemName(); }
};

class cPartVAQ final : public cVAQ {
public:
    std::string GetKindName() const override { return "PartVAQ"; }

protected:
    int32_t OwnKind() const override { return REFERENCE_PART_LOCATOR; }
    const char* StatusWord() const override { return "PARTVAQ"; }
};
