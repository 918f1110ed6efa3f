// Ctrl-C during a run: the handler, the answer to the menu and what each
// choice does to the run.
#include "ctrlc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <unistd.h>

#include "defltuzr.h"
#include "model_error.h"
#include "run_fixture.h"
#include "sigint_probe.h"

namespace {

TEST(CtrlCChoice, LeadingNumberOfOneWord) {
    const struct {
        const char* input;
        int choice;
    } cases[] = {
        {"0", 0}, {"1", 1},   {"2\n", 2}, {"3", 3},    {"7", 7},           {"-1", -1},
        {"x", 0}, {"\n0", 0}, {"  1", 1}, {"3abc", 3}, {"99999999999", 0},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        EXPECT_EQ(ReadCtrlCChoice(in), c.choice) << '"' << c.input << '"';
    }
}

TEST(CtrlCChoice, WordIsCutAfterThreeHundredCharacters) {
    std::istringstream in("12" + std::string(298, 'x') + "5 2");
    EXPECT_EQ(ReadCtrlCChoice(in), 12);
    EXPECT_EQ(ReadCtrlCChoice(in), 5);
    EXPECT_EQ(ReadCtrlCChoice(in), 2);
}

TEST(CtrlCChoice, EndOfInputCancelsWithNextIntervalEveryTime) {
    for (const char* input : {"", "\n", " \t\n "}) {
        std::istringstream in(input);
        bool endOfInput = false;
        EXPECT_EQ(ReadCtrlCChoice(in, &endOfInput), 1) << '"' << input << '"';
        EXPECT_TRUE(endOfInput);
    }
    std::istringstream in("0");
    bool endOfInput = true;
    EXPECT_EQ(ReadCtrlCChoice(in, &endOfInput), 0);
    EXPECT_FALSE(endOfInput);
    // Not the previous answer: the end of the input, again and again.
    EXPECT_EQ(ReadCtrlCChoice(in, &endOfInput), 1);
    EXPECT_TRUE(endOfInput);
    EXPECT_EQ(ReadCtrlCChoice(in), 1);
}

TEST(CtrlCChoice, RunEndsWithZeroUnlessCancelledWithNextInterval) {
    EXPECT_EQ(ModellApplication::ExitCodeOf(0), 0);
    // A request recorded during the last step is no error of the run.
    EXPECT_EQ(ModellApplication::ExitCodeOf(1), 0);
    EXPECT_EQ(ModellApplication::ExitCodeOf(99), 99);
}

TEST(CtrlCHandlerDeathTest, WithoutARunCtrlCEndsTheProcess) {
    EXPECT_EXIT(
        {
            SetCurrentApplication(nullptr);
            ArmCtrlCHandler();
            std::raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

class CtrlC : public fixture::RunTest {
protected:
    void TearDown() override {
        ResetCtrlCHandler();
        SetCurrentApplication(nullptr);
        fixture::RunTest::TearDown();
    }

    // Builds the run, records a Ctrl-C as the handler does and runs it with
    // the answer given.
    int RunWithAnswer(const std::string& answer) {
        ModellApplication& a = Build();
        SetCurrentApplication(&a);
        ArmCtrlCHandler();
        std::raise(SIGINT);
        EXPECT_EQ(a.CtrlCState, 1);
        input.str(answer);
        input.clear();  // a fresh input, not the end of the previous one
        a.SetMenuInput(input);
        return a.run();
    }

    std::istringstream input;
};

TEST_F(CtrlC, HandlerRecordsOneRequestAndTellsTheUser) {
    ModellApplication& a = Build();
    SetCurrentApplication(&a);
    ArmCtrlCHandler();
    EXPECT_EQ(sigintprobe::Now(), &CtrlCHandler);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(pipeEnds[1], STDOUT_FILENO);
    std::raise(SIGINT);
    std::raise(SIGINT);  // ignored until the menu arms the handler again
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(pipeEnds[1]);
    char text[128] = {};
    const ssize_t length = read(pipeEnds[0], text, sizeof text - 1);
    close(pipeEnds[0]);

    EXPECT_EQ(std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0),
              "\nCntr-C pressed! please wait...\n\n");
    EXPECT_EQ(a.CtrlCState, 1);
    EXPECT_EQ(sigintprobe::Now(), SIG_IGN);
    a.ClearMemory();
    app.reset();
    // A run that is gone is no longer the current one.
    EXPECT_EQ(CurrentApplication(), nullptr);
}

TEST_F(CtrlC, MenuIsShownOnTheConsoleOnlyAndArmsTheHandlerAgain) {
    EXPECT_EQ(RunWithAnswer("0"), 0);
    EXPECT_TRUE(
        Logged("\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all "
               "grids and buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on with "
               "simulation\n\nchoose one of the above options: \n"));
    EXPECT_EQ(Diagnostics().find("cancel the model"), std::string::npos);
    EXPECT_EQ(sigintprobe::Now(), &CtrlCHandler);
    EXPECT_EQ(app->CtrlCState, 0);
    app->ClearMemory();
}

TEST_F(CtrlC, AnswersThatGoOn) {
    for (const char* answer : {"7", "-1", "x", "\n0", "3"}) {
        SCOPED_TRACE(std::string("answer \"") + answer + "\"");
        EXPECT_EQ(RunWithAnswer(answer), 0);
        EXPECT_EQ(app->CtrlCState, 0);
        app->ClearMemory();
        EXPECT_FALSE(app->ConstructionComplete());
    }
}

TEST_F(CtrlC, CancelWithNextIntervalEndsTheRunWithNinetyNine) {
    EXPECT_EQ(RunWithAnswer("1"), 99);
    // Without station data the step date is -9999 in all four parts; it
    // becomes the end of the run for every object.
    EXPECT_EQ(app->Setup()->EndKey(), DateKey(ModelDate{-9999, -9999, -9999, -9999}));
    // A further Ctrl-C changes nothing.
    std::raise(SIGINT);
    EXPECT_EQ(app->CtrlCState, 99);
    app->ClearMemory();
    EXPECT_TRUE(Logged("end of simulation reached successfully!\n"));
}

TEST_F(CtrlC, WithoutAnAnswerTheRunIsCancelledWithNextInterval) {
    EXPECT_EQ(RunWithAnswer(""), 99);
    EXPECT_TRUE(Logged("no answer to the Ctrl-C menu (end of the standard input): cancel with next interval\n"));
    EXPECT_NE(Diagnostics().find("<line level=\"2\" description= \"no answer to the Ctrl-C menu"), std::string::npos);
    app->ClearMemory();
    EXPECT_TRUE(Logged("end of simulation reached successfully!\n"));
}

TEST_F(CtrlC, CancelNowEndsTheRunWithNinetyEight) {
    int code = 0;
    try {
        RunWithAnswer("2");
    } catch (const ModelError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 98);
    const std::string diag = Diagnostics();
    const std::size_t warning =
        diag.find("<line level=\"2\" description= \"program manually killed by pressing Ctrl-C and selecting 2!\"/>");
    const std::size_t fatal =
        diag.find("<line level=\"0\" description= \"Exception in Modellapplication::run() caught!\"/>");
    ASSERT_NE(warning, std::string::npos);
    ASSERT_NE(fatal, std::string::npos);
    EXPECT_LT(warning, fatal);
    EXPECT_FALSE(Logged("end of simulation reached successfully!"));
    app->ClearMemory();  // only to give the memory back
}

}  // namespace
