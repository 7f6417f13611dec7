// Object stream: time per object for 100,000 and for 1,000,000 small objects in one stream.
//
// Each stream holds pairs: a TTestPair frame with a new TTestItem frame inside it and a
// back-reference to an item written earlier. Running numbers travel as 16-bit words, so a
// back-reference can only name objects 1 to 65535; every pair therefore refers back to a
// pseudo-random item among the first 65535 objects of the stream. The written-object table and
// the read array still hold every object of the stream (a million in the large run), so every
// pointer written is looked up in a table of the full size: a lookup that grows with the table
// shows up as a ratio above 1.
//
// Prints the time per object of the large run divided by that of the small run, for writing and
// for reading (best of three each). Target: at most 1.2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "tests/support/teststreamables.h"

using namespace tarnel;
using test::TTestItem;
using test::TTestPair;

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double writeSeconds;
    double readSeconds;
};

Timing Run(size_t objects) {
    size_t pairs = objects / 2;
    std::vector<TTestPair> data(pairs);
    uint32_t seed = 12345;
    for (size_t i = 0; i < pairs; ++i) {
        data[i].first = std::make_unique<TTestItem>(static_cast<uint16_t>(i), "letter");
        // Items are the even-numbered objects (pair 2k+1, item 2k+2); pick one already written
        // whose number fits in a word.
        size_t reach = std::min<size_t>(i, 65535 / 2 - 1);
        seed = seed * 1103515245u + 12345u;
        size_t target = reach ? (seed >> 8) % reach : 0;
        data[i].second = i ? data[target].first.get() : nullptr;
    }

    auto t0 = Clock::now();
    TPStreamOut out;
    for (const auto& p : data)
        out.WritePointer(&p);
    auto t1 = Clock::now();
    if (!out.Good() || out.ObjectCount() != objects) std::fprintf(stderr, "write failed\n");
    std::vector<uint8_t> bytes = out.TakeBytes();

    auto t2 = Clock::now();
    TPStreamIn in(bytes.data(), bytes.size());
    std::vector<std::unique_ptr<TPersistent>> back;
    back.reserve(pairs);
    while (in.Good() && !in.AtEnd()) {
        bool isNew = false;
        TPersistent* p = in.ReadPointer(&isNew);
        if (isNew) back.emplace_back(p);
    }
    auto t3 = Clock::now();
    if (!in.Good() || back.size() != pairs) std::fprintf(stderr, "read failed\n");
    return {std::chrono::duration<double>(t1 - t0).count(),
            std::chrono::duration<double>(t3 - t2).count()};
}

Timing Best(size_t objects) {
    Timing best{1e9, 1e9};
    for (int i = 0; i < 3; ++i) {
        Timing t = Run(objects);
        best.writeSeconds = std::min(best.writeSeconds, t.writeSeconds);
        best.readSeconds = std::min(best.readSeconds, t.readSeconds);
    }
    return best;
}

}  // namespace

int main() {
    test::RegisterTestStreamables();
    const size_t small = 100000, large = 1000000;
    Timing s = Best(small), l = Best(large);
    auto perObject = [](double seconds, size_t n) { return seconds / n * 1e9; };
    std::printf("objects    write ns/object  read ns/object\n");
    std::printf("%8zu   %14.1f  %14.1f\n", small, perObject(s.writeSeconds, small),
                perObject(s.readSeconds, small));
    std::printf("%8zu   %14.1f  %14.1f\n", large, perObject(l.writeSeconds, large),
                perObject(l.readSeconds, large));
    double w = perObject(l.writeSeconds, large) / perObject(s.writeSeconds, small);
    double r = perObject(l.readSeconds, large) / perObject(s.readSeconds, small);
    double both = perObject(l.writeSeconds + l.readSeconds, large) /
                  perObject(s.writeSeconds + s.readSeconds, small);
    std::printf("ratio 1M/100k time per object: write %.2f, read %.2f, both %.2f (target <= 1.2)\n",
                w, r, both);
    return 0;
}
