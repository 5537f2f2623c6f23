/*
 * SampleWidget creates a SampleThread, whose InitInstance creates a SampleFrame, whose OnCreate
 * creates the SampleBar that keeps the record. The size table set on the widget is copied into the
 * thread and then into the frame, so a test has to fill it before the thread is created; later
 * changes don't reach the window.
 */
#pragma once
// A small widget for the tests: one bar that records the updates it receives and
// the ticks of its 200 ms refresh timer, in a frame saved under
// "SampleWidgetFrame".

#include <QPushButton>
#include <utility>
#include <vector>

#include "ui/widgets/widget.h"
#include "ui/widgets/widget_dialog.h"
#include "ui/widgets/widget_frame.h"

namespace uitest {

class SampleBar : public ui::cWidgetDialog {
public:
    using ui::cWidgetDialog::cWidgetDialog;
    bool OnInitDialog() override
    {
        // The timer's id is the update message's own constant, and OnTimer counts only that id, so
        // both places must change together.
        SetTimer(ui::WM_WIDGET_UPDATE, 200);
        return cWidgetDialog::OnInitDialog();
    }
    void OnTimer(uint64_t id) override
    {
        if (id == ui::WM_WIDGET_UPDATE) ++ticks;
    }
    int64_t OnUpdate(uint64_t wParam, int64_t lParam) override
    {
        updates.emplace_back(wParam, lParam);
        return 0;
    }
    std::vector<std::pair<uint64_t, int64_t>> updates;
    int ticks = 0;
};

class SampleFrame : public ui::cWidgetFrame {
public:
    explicit SampleFrame(platform::cUiThread& ui, ui::FrameSizeTable sizes = {})
        : cWidgetFrame(ui, "SampleWidgetFrame"), m_sizes(std::move(sizes))
    {
    }
    int OnCreate() override
    {
        setWindowTitle("SampleFrame");
        auto* bar = new SampleBar(*this);
        m_pBars[0] = bar;
        bar->OnInitDialog();
        // The extra rows go in before the base class's OnCreate, so it runs with the complete
        // table.
        for (const auto& [state, row] : m_sizes)
            SetStateSizes(state, row.cx, row.cy, row.minCx, row.minCy, row.maxCx, row.maxCy);
        return cWidgetFrame::OnCreate();
    }
    SampleBar* Bar() const { return static_cast<SampleBar*>(m_pBars[0]); }

private:
    ui::FrameSizeTable m_sizes;
};

class SampleThread : public ui::cWidgetThread {
public:
    explicit SampleThread(ui::FrameSizeTable sizes) : m_sizes(std::move(sizes)) {}
    bool InitInstance() override
    {
        auto* frame = new SampleFrame(*m_pUi, m_sizes);
        m_pFrame = frame;
        // OnCreate reports success as 0, which becomes true here. m_pFrame is already set by then,
        // even when creation fails.
        return frame->OnCreate() == 0;
    }

private:
    ui::FrameSizeTable m_sizes;
};

class SampleWidget : public ui::cWidget {
public:
    using ui::cWidget::cWidget;
    ui::FrameSizeTable sizes;  // rows added to the frame's table
    SampleFrame* Frame() const
    {
        // Null while there is no thread. The cast holds because CreateThread makes only
        // SampleThreads, and their InitInstance stores a SampleFrame.
        return Thread() != nullptr ? static_cast<SampleFrame*>(Thread()->m_pFrame) : nullptr;
    }

protected:
    std::unique_ptr<ui::cWidgetThread> CreateThread() override
    {
        return std::make_unique<SampleThread>(sizes);
    }
};

}  // namespace uitest
