#pragma once
// A question to the operator that does not hold up its caller: Ask shows it in the
// service message box on a worker thread and returns at once; TakeAnswer hands out
// the pressed button once the operator answered, and nothing before. One question
// at a time; the owner's thread only. Destroying an open question waits for its box
// to be closed.

#include <cstdint>
#include <future>
#include <optional>
#include <string>

namespace ui {
class IMessageBox;
}

class cPendingQuestion {
public:
    cPendingQuestion() = default;
    ~cPendingQuestion();
    cPendingQuestion(const cPendingQuestion&) = delete;
    cPendingQuestion& operator=(const cPendingQuestion&) = delete;

    // Asked and its answer not taken yet.
    bool IsOpen() const { return m_answer.valid(); }
    // Shows the question unless one is open; without a message box nothing is asked.
    void Ask(ui::IMessageBox* messageBox, std::string text, std::string caption, uint32_t flags);
    // The button's id (6 yes, 7 no) once answered; the question is then closed.
    std::optional<int> TakeAnswer();

private:
    std::future<int> m_answer;
};
