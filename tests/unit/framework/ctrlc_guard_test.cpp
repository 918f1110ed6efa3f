// The guard a reader or writer keeps while its file is open: a Ctrl-C in the
// middle of a file is ignored, and afterwards SIGINT goes where a finished
// file of its kind leaves it, also when the work on the file throws.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "platform.h"
#include "sigint_probe.h"

namespace {

TEST(CtrlCGuard, IgnoresSigintWhileAFileIsOpenAndLeavesItAsAFinishedFileDoes) {
    const struct {
        platform::AfterFile after;
        platform::SignalHandler then;
    } cases[] = {{platform::AfterFile::ArmHandler, &sigintprobe::RunHandler},
                 {platform::AfterFile::DefaultAction, SIG_DFL}};
    for (const auto& c : cases)
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(fails ? "the work throws" : "the work ends");
            const sigintprobe::Armed armed;
            try {
                const platform::CtrlCIgnored ignored(c.after);
                EXPECT_EQ(sigintprobe::Now(), SIG_IGN);
                if (fails) throw std::runtime_error("file failed");
            } catch (const std::runtime_error&) {
            }
            EXPECT_EQ(sigintprobe::Now(), c.then);
        }
}

}  // namespace
