#pragma once
// Runs a callable that is expected to raise and returns the raised text, or
// "<nothing raised>" when it returned normally.

#include <string>

#include "foundation/error_raising.h"

template <class F>
std::string RaisedText(F&& f)
{
    try {
        f();
    } catch (const cRaisedError& e) {
        return e.what();
    }
    return "<nothing raised>";
}
