#pragma once
// What each request a client may send does, in a few words, for the console's
// lines ("send the references" for 5008).

#include <cstdint>

// "" for an id the server does not know.
const char* ClientRequestName(int32_t requestId);
