// Waits on what the program's window shows, each with a generous deadline
// and a failure message that says what it waited for, what the screen
// showed instead (a screenshot saved beside the test binary) and the
// program's standard error.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "child.hpp"
#include "frontends/common/picture.hpp"
#include "frontends/window/picture_scale.hpp"
#include "x_session.hpp"

namespace quillon::e2e {

// The program's window ("Quillon"), mapped; 0 after a failure when none
// came. With by_pid, only a window of that process (on a shared display).
Window WaitForWindow(XSession& x, test::Child& q, bool by_pid = false);

// What the window shows for a picture: black, and the picture scaled into
// its area.
frontends::Image InWindow(const frontends::Image& picture, int w, int h,
                          window::Scaling scaling = window::Scaling::kFit);

// Screenshots until one equals the picture as the window shows it (after
// adjust, such as the driver's cursor drawn in); saves it as save in
// QUILLON_SCREENSHOT_DIR when both are set. before runs before each
// screenshot.
testing::AssertionResult WaitForPicture(XSession& x, Window w, const frontends::Image& picture,
                                        std::chrono::milliseconds limit, test::Child& q,
                                        const std::string& save = "",
                                        const std::function<void(frontends::Image&)>& adjust = {},
                                        window::Scaling scaling = window::Scaling::kFit,
                                        const std::function<void()>& before = {});

// The window at that size (and, when full is set, that full-screen state).
testing::AssertionResult WaitForGeometry(XSession& x, Window w, int width, int height,
                                         test::Child& q, std::optional<bool> full = std::nullopt);

// The title's first typed letter (the "T" of row 1, column 6) on the
// screen: the program is in the title's typewriter, reading keys.
testing::AssertionResult WaitForFirstLetter(XSession& x, Window w, test::Child& q,
                                            window::Scaling scaling = window::Scaling::kFit);

// The program's end with that status within limit. A failure says how it
// ended, with its stderr, and when it still ran, what its window showed (a
// screenshot).
testing::AssertionResult EndsWith(XSession& x, Window w, test::Child& q, int status,
                                  std::chrono::milliseconds limit = std::chrono::seconds(60));

// A screenshot saved for a failure message: where it went.
std::string SaveForFailure(const frontends::Image& image, const std::string& what);

}  // namespace quillon::e2e
