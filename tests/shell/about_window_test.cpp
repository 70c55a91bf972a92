#include "shell/about_window.h"

#include "model/base/file_routines.h"
#include "platform/program_folder.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Run inside a copy of the test program (see below): prints what the About
// window of the running program shows.
TEST(AboutWindowTest, ShowsTheRunningProgram)
{
    uitest::EnsureApp();
    TF_About about;
    EXPECT_EQ(about.windowTitle(), "O programie GEVRA");
    EXPECT_EQ(about.size(), QSize(521, 359));
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    const std::string version = about.L_WersjaProduktu()->text().toStdString();
    const std::string time = about.L_DataModyfikacjiProduktu()->text().toStdString();
    EXPECT_EQ(version, PobierzWersjeModulu(ProgramPath()));
    EXPECT_NE(version, "?");
    EXPECT_EQ(time.size(), 19u) << time;
    if (std::getenv("GEVRA_ABOUT_PRINT"))
        std::printf("ABOUT|%s|%s|%s\n", ProgramPath().c_str(), version.c_str(), time.c_str());

    // OK closes it.
    about.show();
    QTest::mouseClick(about.cxButton2(), Qt::LeftButton);
    EXPECT_EQ(about.result(), mrOk);
}

// The labels belong to the program that runs, also after it was copied under
// another name with another modification time.
TEST(AboutWindowTest, CopiedProgramShowsItsOwnTime)
{
    testsupport::TempDir dir;
    const std::string copy = dir.file("inny_program");
    std::filesystem::copy_file(ProgramPath(), copy);
    ASSERT_EQ(testsupport::Run("touch -d '2021-03-04 05:06:07' " + testsupport::ShellQuote(copy)), 0);
    std::string out;
    // The copy runs the one test whole: the shard this process runs in is
    // not its own.
    const int rc = testsupport::Run("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX GEVRA_ABOUT_PRINT=1 " +
                                        testsupport::ShellQuote(copy) +
                                        " --gtest_filter=AboutWindowTest.ShowsTheRunningProgram",
                                    &out);
    ASSERT_EQ(rc, 0) << out;
    const auto at = out.find("ABOUT|");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find("|" + std::filesystem::canonical(copy).string() + "|"), std::string::npos) << line;
    EXPECT_NE(line.find("|2021-03-04 05:06:07"), std::string::npos) << line;
    EXPECT_NE(line.find("|" + PobierzWersjeModulu(ProgramPath()) + "|"), std::string::npos) << line;
}

} // namespace
