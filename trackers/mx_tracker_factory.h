#pragma once
// Makes the tracker-server tracker mover for mover type 20.

#include <functional>
#include <memory>

#include "movers/mover_factory.h"
#include "trackerlink/mx_widget.h"

// Makes the tracker widget of a new mover, or none (no desktop).
using MXWidgetMaker = std::function<std::unique_ptr<IMXWidget>(const sMoverContext&)>;

class cVentrelTrackerMoverMXFactory : public IMoverFactory {
public:
    explicit cVentrelTrackerMoverMXFactory(MXWidgetMaker makeWidget = {})
        : m_makeWidget(std::move(makeWidget))
    {
    }
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;

private:
    MXWidgetMaker m_makeWidget;
};
