// A fault deep inside a constructor reaches the caller with its code, both
// as the thrown fault and in the error out-parameter; any other exception
// becomes the object's own code.
#include "constructor_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "model_error.h"

namespace {

struct Built {
    Built(int& error, const std::function<void()>& body, int otherCode) try {
        error = 0;
        body();
    } catch (...) {
        HandOnConstructorError(error, otherCode);
    }
};

TEST(ConstructorError, TheCodeReachesTheCallerThrownAndInTheOutParameter) {
    struct Case {
        std::function<void()> body;
        int code;
    };
    const Case cases[] = {
        {[] { throw ModelError(41); }, 41},     // a model fault keeps its code
        {[] { throw std::bad_alloc(); }, 104},  // anything else is the object's code
        {[] { throw 2.5; }, 104},
    };
    for (const Case& c : cases) {
        int error = -1;
        int thrown = -1;
        try {
            const Built built(error, c.body, 104);
        } catch (const ModelError& e) {
            thrown = e.code();
        }
        EXPECT_EQ(thrown, c.code);
        EXPECT_EQ(error, c.code);
    }
}

}  // namespace
