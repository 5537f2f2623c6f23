#pragma once
// What the older arm's mover shows of the desktop around its armspecs: the
// waiting box of a save into the arm, and the question for a folder to restore
// armspecs from. Every call returns at once (the desktop runs the windows on its
// own thread), so a mover that holds its locks, or the main loop, never waits
// for the operator. Without a desktop there are none.

#include <future>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// The waiting box of one save, open while it lives: destroying it ends the wait.
// Callable from any thread.
class IArmspecsSaveView {
public:
    virtual ~IArmspecsSaveView() = default;
    virtual void SetProgressRange(int upper) = 0;
    virtual void SetProgress(int position) = 0;
};

// The operator's folder: the chosen one, or none when cancelled.
using ArmspecsFolderAnswer = std::shared_future<std::optional<std::string>>;

class IArmspecsDialogs {
public:
    virtual ~IArmspecsDialogs() = default;
    // Opens the waiting box with its two texts, its progress bar shown, no Cancel
    // button and no time-out; none when it cannot be shown.
    virtual std::unique_ptr<IArmspecsSaveView> OpenSaveProgress(const std::string& text1,
                                                                const std::string& text2) = 0;
    // Shows `message` (OK, question icon, top-most), then the folder picker, whose
    // OK needs `subPath` below the folder.
    virtual ArmspecsFolderAnswer AskFolder(const std::string& message, const std::string& subPath) = 0;
};

}  // namespace ui
