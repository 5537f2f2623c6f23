#pragma once
// The tool-access mutex: a companion tool that needs the arm for itself holds
// "Global\KeltToolRequestsAccessToTheArmMutex" open; the main loop then
// disconnects the mover and waits in maintenance until the tool lets go. The
// mutex is open to the service's user and the `kelt` group.

inline constexpr const char* kToolRequestsAccessMutexName = "Global\\KeltToolRequestsAccessToTheArmMutex";

// Creates the mutex and closes it at once: true when it existed already, that is
// when a tool holds it. A failure to create it counts as no request and is not
// logged.
bool CheckToolArmAccessRequest();
