#pragma once
// Makes the QBK tracker mover for mover type 21, over the tracker object library
// at an absolute path.

#include <string>

#include "movers/mover_factory.h"

class cVentrelTrackerMoverQBKFactory : public IMoverFactory {
public:
    explicit cVentrelTrackerMoverQBKFactory(std::string libraryPath) : m_libraryPath(std::move(libraryPath))
    {
    }
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override;

private:
    std::string m_libraryPath;
};
