/*
 * Holds one process-wide hook in a function-local static, built on first use, so callers needn't
 * worry about static initialization order.
 */
#include "platform/writefault.h"

namespace tarnel {
namespace {

std::function<int()>& Hook() {
    static std::function<int()> hook;
    return hook;
}

}  // namespace

void SetWriteFaultHook(std::function<int()> hook) {
    Hook() = std::move(hook);
}

int WriteFault() {
    const auto& hook = Hook();
    return hook ? hook() : 0;
}

}  // namespace tarnel
