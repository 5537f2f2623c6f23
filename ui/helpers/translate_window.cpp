/*
 * Wraps a Qt widget in the engine's ITransWindow interface, through which the engine reads
 * captions, replaces them and walks to the children. TranslateWindow makes one adapter on the
 * stack for the window itself; the adapters of the children are made when they are asked for and
 * belong to their parent's adapter. All of them are gone when the call returns, while the widgets
 * themselves are only borrowed.
 */
#include "ui/helpers/translate_window.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <memory>

#include "foundation/translation/trans_engine.h"
#include "foundation/translation/trans_ui.h"

namespace ui {

namespace {

// A window as the translation engine reads it: its caption when top-level, else
// the text it shows.
class cTransWidget : public ITransWindow {
public:
    explicit cTransWidget(QWidget* widget) : m_pWidget(widget) {}

    std::string GetWindowText() override { return Text().toStdString(); }

    // Tests the widget kinds in the same order as Text(), so a translation goes back to the place
    // its source was read from. A widget of another kind is left unchanged.
    void SetWindowText(std::string_view text) override
    {
        const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        if (m_pWidget->isWindow())
            m_pWidget->setWindowTitle(value);
        else if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget))
            button->setText(value);
        else if (auto* label = qobject_cast<QLabel*>(m_pWidget))
            label->setText(value);
        else if (auto* group = qobject_cast<QGroupBox*>(m_pWidget))
            group->setTitle(value);
    }

    // The returned pointers belong to m_children: they hold until the next call on this adapter or
    // its end.
    std::vector<ITransWindow*> GetChildWindows() override
    {
        m_children.clear();
        std::vector<ITransWindow*> children;
        for (QObject* child : m_pWidget->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // A child that is a window of its own, such as a dialog, is not part of this window's
            // texts.
            if (widget == nullptr || widget->isWindow()) continue;
            children.push_back(m_children.emplace_back(std::make_unique<cTransWidget>(widget)).get());
        }
        return children;
    }

private:
    QString Text() const
    {
        if (m_pWidget->isWindow()) return m_pWidget->windowTitle();
        if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget)) return button->text();
        if (auto* label = qobject_cast<QLabel*>(m_pWidget)) return label->text();
        if (auto* group = qobject_cast<QGroupBox*>(m_pWidget)) return group->title();
        return {};
    }

    QWidget* m_pWidget;
    std::vector<std::unique_ptr<cTransWidget>> m_children;
};

}  // namespace

uint32_t TranslateWindow(QWidget* window)
{
    cTransWidget adapter(window);
    return GlobalTransEngine().TranslateWindow(&adapter);
}

}  // namespace ui
