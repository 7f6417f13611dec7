/*
 * Turns topic and item names from outside into enum values and list indexes, and back. Both
 * lookups go through one case-blind comparison over constant tables, so the returned views stay
 * valid for the whole run. The tables and the header's enums are tied only by position and must
 * change together.
 */
#include "dde/ddetopic.h"

namespace tarnel {
namespace {

// Same order as PersonItem, since FindItem answers a bare index: "name" gives 1, which is
// PersonItem::Name.
constexpr std::array<std::string_view, 7> kPersonItems = {"New",    "Name",   "ID",    "Service",
                                                          "Insert", "Select", "Delete"};
constexpr std::array<std::string_view, 12> kServiceItems = {
    "New",    "Name",      "Address",    "Username", "Password", "Phone",
    "Script", "Your Name", "CommParams", "Insert",   "Select",   "Delete"};
constexpr std::array<std::string_view, 7> kPreferenceItems = {
    "DefFolder",   "DiscardLetters",  "AlwaysFetch", "DefService",
    "RedialCount", "ModemInitString", "WordWrap"};
constexpr std::array<std::string_view, 9> kLetterItems = {"NewLetter", "NewFolder", "Sender",
                                                          "Receiver",  "Subject",   "Contents",
                                                          "Insert",    "Select",    "Delete"};

// Indexed by the enum's value. A topic left out here would still compile and end up with an empty
// name, as the array is filled up with empty views.
constexpr std::array<std::string_view, kDdeTopicCount> kTopicNames = {
    "System", "AddressBook", "PostOffice", "Preferences", "In Box", "Out Box", "Desktop", "Folder"};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

const std::array<DdeTopic, kDdeTopicCount>& DdeTopics() {
    static constexpr std::array<DdeTopic, kDdeTopicCount> all = {
        DdeTopic::System, DdeTopic::AddressBook, DdeTopic::PostOffice, DdeTopic::Preferences,
        DdeTopic::InBox,  DdeTopic::OutBox,      DdeTopic::Desktop,    DdeTopic::Folder};
    return all;
}

std::string_view TopicName(DdeTopic topic) {
    return kTopicNames[size_t(topic)];
}

std::span<const std::string_view> TopicItems(DdeTopic topic) {
    switch (topic) {
        case DdeTopic::System:
            return {};
        case DdeTopic::AddressBook:
            return kPersonItems;
        case DdeTopic::PostOffice:
            return kServiceItems;
        case DdeTopic::Preferences:
            return kPreferenceItems;
        // The four letter topics land here. A new topic of another kind needs its own case, or it
        // would answer the letter items.
        default:
            return kLetterItems;
    }
}

bool IsLetterTopic(DdeTopic topic) {
    // Holds only while the letter topics stay last in the enum.
    return topic >= DdeTopic::InBox;
}

bool DdeNamesMatch(std::string_view a, std::string_view b) {
    // Blanks count: "InBox" (5 characters) is not "In Box" (6).
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::optional<DdeTopic> FindTopic(std::string_view name) {
    for (DdeTopic t : DdeTopics())
        if (DdeNamesMatch(TopicName(t), name)) return t;
    return std::nullopt;
}

int FindItem(DdeTopic topic, std::string_view item) {
    auto items = TopicItems(topic);
    for (size_t i = 0; i < items.size(); ++i)
        if (DdeNamesMatch(items[i], item)) return int(i);
    return -1;
}

}  // namespace tarnel
