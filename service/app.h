#pragma once
// CApp: the process's application object. InitInstance configures the logger,
// writes the operating-system and processor lines, parses the command line and
// has the service object carry the command out; the process ends when that
// command returns.

#include <span>

class CNTService;

class CApp {
public:
    explicit CApp(CNTService& service) : m_Service(service) {}

    // The command's result. `arguments` are the process's, the program path first.
    bool InitInstance(std::span<const char* const> arguments);

private:
    CNTService& m_Service;
};
