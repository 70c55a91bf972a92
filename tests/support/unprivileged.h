#pragma once
// A permission case that means for root what it means for a user.
#include <functional>

namespace testsupport {

// Runs `step` in a child process that, when the tests run as root (as CI
// runs them), first becomes the user nobody of group nogroup, so that a
// permission case means for root what it means for a user. Answers the
// step's result (0-254); 124 when it raised, -1 when the child could not
// drop its privileges or did not exit. The step reports through its result
// only: a failed check in the child is not seen by the test.
int RunUnprivileged(const std::function<int()>& step);

} // namespace testsupport
