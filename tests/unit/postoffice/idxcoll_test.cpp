/*
 * Checks the rules of the indexed collection, using services as its members: an id belongs to a
 * member rather than to a position, capacity ends at 256, and names match exactly. Ids are looked
 * up in both directions, from member to id and back.
 */
#include "postoffice/idxcoll.h"

#include <gtest/gtest.h>

#include "postoffice/idxcolltinfoserv.h"

namespace tarnel {
namespace {

TEST(IdxColl, IdsStayWithTheirMembers) {
    // Each step: "+name" adds a member, "-name" removes it, "*" empties. After each step the ids
    // of the members still there are checked.
    struct Step {
        const char* op;
        std::vector<std::pair<const char*, int>> ids;
    } steps[] = {
        {"+A", {{"A", 0}}},
        {"+B", {{"A", 0}, {"B", 1}}},
        {"+C", {{"A", 0}, {"B", 1}, {"C", 2}}},
        {"-B", {{"A", 0}, {"C", 2}}},
        {"+D", {{"A", 0}, {"C", 2}, {"D", 3}}},  // a fresh id, not B's
        {"-A", {{"C", 2}, {"D", 3}}},
        {"+E", {{"C", 2}, {"D", 3}, {"E", 4}}},
        {"*", {}},
        {"+F", {{"F", 0}}},
    };
    TIdxCollTInfoServ c;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.op);
        // Skips the operator character; for "*" the name is empty and unused.
        std::string name = s.op + 1;
        if (s.op[0] == '+') {
            ASSERT_EQ(c.Add(std::make_unique<TInfoServ>(name)), AddResult::Added);
        } else if (s.op[0] == '-') {
            ASSERT_TRUE(c.Remove(c.FindByName(name)));
        } else {
            c.FreeAll();
        }
        ASSERT_EQ(c.Count(), s.ids.size());
        // Positions shift but ids do not: after "-B", C moves from position 2 to 1 and still has
        // id 2. Only emptying the collection restarts at 0.
        for (auto [n, id] : s.ids) {
            EXPECT_EQ(c.IdOf(c.FindByName(n)), id) << n;
            EXPECT_EQ(c.FindById(static_cast<uint16_t>(id)), c.FindByName(n)) << n;
        }
    }
    EXPECT_EQ(c.FindById(7), nullptr);
    EXPECT_EQ(c.IdOf(nullptr), -1);
}

TEST(IdxColl, TheMemberPast256IsRefusedAndLeftWithTheCaller) {
    TIdxCollTInfoServ c;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(c.Add(std::make_unique<TInfoServ>(std::to_string(i))), AddResult::Added);
    auto extra = std::make_unique<TInfoServ>("extra");
    // A refused Add must leave the caller's pointer intact, so `extra` is passed as a variable and
    // examined afterwards.
    EXPECT_EQ(c.Add(extra), AddResult::Full);
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->Name(), "extra");
    EXPECT_EQ(c.Count(), 256u);
    // Every id is given exactly once.
    std::vector<bool> seen(256);
    for (size_t i = 0; i < c.Count(); ++i)
        seen[c.IdOf(c.At(i))] = true;
    // With 256 members and 256 slots, all slots can be set only if no id repeats.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

TEST(IdxColl, FindByNameIsExact) {
    TIdxCollTInfoServ c;
    c.Add(std::make_unique<TInfoServ>("CompuServe"));
    EXPECT_EQ(c.FindByName("compuserve"), nullptr);
    EXPECT_NE(c.FindByName("CompuServe"), nullptr);
    EXPECT_EQ(c.FindByName(std::nullopt), nullptr);
    EXPECT_FALSE(c.NameIsFree("CompuServe", nullptr));
    // The member passed in may keep its own name.
    EXPECT_TRUE(c.NameIsFree("CompuServe", c.At(0)));
}

}  // namespace
}  // namespace tarnel
