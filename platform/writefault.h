// A hook on the program's own writes to its data files, for tests that make a write fail.
//
// Every place that changes a data file on disk (the letter files' appends, marker rewrites,
// truncations and flushes, and each whole-file replacement) asks WriteFault() first; when it
// answers an errno the write is not made and fails with that errno, exactly as a full disk would
// make it fail. Without a hook (the program) WriteFault() answers 0 at the cost of one load.
#pragma once

#include <functional>

namespace tarnel {

// The hook answers 0 to let the write go ahead, or the errno it is to fail with. An empty
// function removes the hook. Not thread-safe: set it before the writes it is to see.
void SetWriteFaultHook(std::function<int()> hook);
// 0, or the errno the hook wants this write to fail with.
int WriteFault();

}  // namespace tarnel
