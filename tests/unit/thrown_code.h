// The code of the model fault that a piece of model code throws.
#pragma once

#include <utility>

#include "model_error.h"

// The code that body throws, `none` when it returns.
template <class Body>
int ThrownCode(Body&& body, int none = 0) {
    try {
        std::forward<Body>(body)();
    } catch (const ModelError& e) {
        return e.code();
    }
    return none;
}
