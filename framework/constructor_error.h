// Constructors of model objects hand a failure back through their error
// out-parameter and throw it on: a model fault as it is, any other
// exception as the object's own code (103 for most).
#pragma once

#include "model_error.h"

// Call only inside a catch handler (the handler of a constructor's
// function-try-block).
[[noreturn]] inline void HandOnConstructorError(int& error, int otherCode = 103) {
    try {
        throw;
    } catch (const ModelError& e) {
        error = e.code();
        throw;
    } catch (...) {
        error = otherCode;
        throw ModelError(otherCode);
    }
}
