/*
 * Checks that a second copy gives one message with an empty caption and one exclamation beep, and
 * that its status is -1; a recording box takes the place of a window.
 */
#include "app/singlecopy.h"

#include <gtest/gtest.h>

#include "tests/support/recordingmessagebox.h"

namespace tarnel {
namespace {

TEST(SingleCopy, SecondCopyIsToldWithAnEmptyCaption) {
    test::TRecordingMessageBox box;
    ShowOnlyOneCopy(box);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Only one copy of Tarnel Mail may be run at a time.");
    EXPECT_EQ(box.shown[0].caption, "");
    EXPECT_EQ(box.shown[0].style, MB::IconExclamation | MB::Ok);
    EXPECT_EQ(box.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
    EXPECT_EQ(kSecondCopyStatus, -1);
}

}  // namespace
}  // namespace tarnel
