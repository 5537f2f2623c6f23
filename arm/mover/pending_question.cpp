/*
 * Keeps a single message box call in a std::future whose validity alone marks the question as
 * open: Ask fills it, and TakeAnswer polls it and empties it.
 */
#include "arm/mover/pending_question.h"

#include <chrono>

#include "foundation/operator/ui_services.h"

cPendingQuestion::~cPendingQuestion()
{
    if (m_answer.valid()) m_answer.wait();
}

void cPendingQuestion::Ask(ui::IMessageBox* messageBox, std::string text, std::string caption, uint32_t flags)
{
    if (IsOpen() || messageBox == nullptr) return;
    m_answer =
        std::async(std::launch::async, [messageBox, text = std::move(text), caption = std::move(caption),
                                        flags] { return messageBox->Show(text, caption, flags); });
}

std::optional<int> cPendingQuestion::TakeAnswer()
{
    if (!m_answer.valid() || m_answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    // get leaves the future invalid, so IsOpen turns false and Ask accepts the next question.
    return m_answer.get();
}
