#pragma once
// Makes the QBK tracker mover for mover type 21, over the tracker object library
// at an absolute path.

#include <functional>
#include <memory>
#include <string>

#include "movers/mover_factory.h"
#include "trackers/qbk/qbk_widget.h"

// Makes the tracker widget of a new mover; none: the mover has no widget.
using QBKWidgetMaker = std::function<std::unique_ptr<IQBKWidget>(const sMoverContext&)>;

class cVentrelTrackerMoverQBKFactory : public IMoverFactory {
public:
    explicit cVentrelTrackerMoverQBKFactory(std::string libraryPath, QBKWidgetMaker makeWidget = {})
        : m_libraryPath(std::move(libraryPath)), m_makeWidget(std::move(makeWidget))
    {
    }
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;

private:
    std::string m_libraryPath;
    QBKWidgetMaker m_makeWidget;
};
