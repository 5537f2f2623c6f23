#pragma once
// What the movers use of the desktop user interface: the on-screen display, the
// service message box, the input boxes, the probe-calibration prompts, the script
// runner of the data collector and the windows of other programs. All texts are
// UTF-8. Every modal call blocks the calling thread until the operator answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/result_codes.h"

class cOrlantCalibrateDlg;
class cProbeCalibrationConfigDlg;

namespace ui {

using COLORREF = uint32_t;

class IOnScreenDisplay {
public:
    virtual ~IOnScreenDisplay() = default;
    virtual void SetText(const std::string& text, COLORREF colour) = 0;
    // The text over a picture (an image file; an empty or unreadable one shows no
    // picture) for `displayTimeMs`, after which the display times as before. A
    // display that shows no pictures shows the text.
    virtual void SetPictureText(const std::string& picturePath, const std::string& text,
                                uint32_t displayTimeMs, COLORREF colour)
    {
        static_cast<void>(picturePath);
        static_cast<void>(displayTimeMs);
        SetText(text, colour);
    }
};

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // `flags` are the platform's MB_* values (platform/desktop/message_box.h).
    // The pressed button's id (1 OK, 6 Yes, 7 No).
    virtual int Show(const std::string& text, const std::string& caption, uint32_t flags) = 0;
    // A notice whose answer nobody reads: the desktop's box shows it and returns at
    // once, so a caller that holds a lock never waits for the operator. By default
    // it is shown as Show shows it.
    virtual void Notify(const std::string& text, const std::string& caption, uint32_t flags)
    {
        Show(text, caption, flags);
    }
};

// A modal dialog with rows of choices ("number=name, " items).
class IMultipleInputBox {
public:
    virtual ~IMultipleInputBox() = default;
    virtual void AddRow(const std::string& label, const std::string& choices) = 0;
    virtual bool DoModal() = 0;  // true when accepted
    virtual int64_t GetValueAsInt(int row) const = 0;
    virtual std::string GetValue(int row) const = 0;
};

class IMultipleInputBoxFactory {
public:
    virtual ~IMultipleInputBoxFactory() = default;
    virtual std::unique_ptr<IMultipleInputBox> Create(const std::string& caption) = 0;
};

// A modal one-line input box: 1 (OK) with `text` changed, else the button that
// closed it.
class IInputBox {
public:
    virtual ~IInputBox() = default;
    virtual int DoModal(const std::string& caption, const std::string& prompt, std::string& text,
                        uint32_t flags) = 0;
};

// The probe-calibration prompts. The desktop shows the model's controls, hands the
// operator's input to its handlers and returns the code it ended with: 6 or 7 for
// the calibration suggestion, 1 (OK) or 2 (cancel) for the method choice.
class IProbeCalibrationPrompts {
public:
    virtual ~IProbeCalibrationPrompts() = default;
    virtual int DoModal(cOrlantCalibrateDlg& prompt) = 0;
    virtual int DoModal(cProbeCalibrationConfigDlg& prompt) = 0;
};

// The arm reset dialog as its poller drives it: every call returns at once (the
// display runs on the desktop's own thread), so the thread that polls the arm
// under its lock never waits for a window. Axis letters name the check boxes
// shown when the arm type has no picture.
class IArmResetDisplay {
public:
    virtual ~IArmResetDisplay() = default;
    virtual void Open(int32_t armType, const std::vector<char>& axisLetters) = 0;
    virtual void ShowAxisReset(std::size_t axis) = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    // Whether the operator closed the dialog (Escape or the close box).
    virtual bool ClosedByOperator() const = 0;
    virtual void Close() = 0;
};

// The data collector's script request (280 bytes; zero-filled by local callers).
#pragma pack(push, 1)
struct sScriptRequest {
    int32_t nX = 0;  // window of the data collector in child mode
    int32_t nY = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nKind = 0;    // 1 probe calibration, 3 leapfrog, 4 probe check
    int32_t nMethod = 0;  // calibration method; 0: the operator chooses
    std::array<std::byte, 256> unused{};
};
#pragma pack(pop)
static_assert(sizeof(sScriptRequest) == 280 && offsetof(sScriptRequest, nKind) == 16 &&
              offsetof(sScriptRequest, nMethod) == 20);

inline constexpr int32_t kScriptKindProbeCalibration = 1;

// Starts the data collector with the script of a request. For a probe calibration
// without a method it first lets the operator choose one (0x25145E22 when the
// choice is cancelled). 0 when the data collector was started.
class IScriptRunner {
public:
    virtual ~IScriptRunner() = default;
    virtual ResultCode ExecuteScript(const sScriptRequest& request, int32_t probeType, int32_t probeSubType,
                                     bool childMode, int32_t specsValue1, int32_t specsValue2,
                                     uint32_t probeModeFlags, int32_t armModel) = 0;
};

// Windows of other programs, found by title.
class IDesktopWindows {
public:
    virtual ~IDesktopWindows() = default;
    // Restores the window, brings it to the foreground and flashes it three
    // times; its handle, or 0 when there is no such window.
    virtual uint32_t RestoreAndFlash(const std::string& title) = 0;
};

}  // namespace ui
