/*
 * Pushes and pops Qt's override cursor, which is a stack, so nested holders work.
 */
#include "ui/helpers/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/desktop/desktop.h"

namespace ui {

cWaitCursor::cWaitCursor(platform::IDesktop* desktop) : m_pDesktop(desktop)
{
    if (m_pDesktop != nullptr)
        m_bShown = m_pDesktop->Post([] { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); });
}

cWaitCursor::~cWaitCursor()
{
    // Only a push that was posted is popped, which keeps the stack balanced. The desktop must
    // outlive this object.
    if (m_bShown) m_pDesktop->Post([] { QGuiApplication::restoreOverrideCursor(); });
}

}  // namespace ui
