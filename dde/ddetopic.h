// The service's topics and the items each one answers.
//
// Other programs reach the program through the service "TARNELMAIL". It has eight topics, each
// with a fixed list of items: "System" (none), "AddressBook", "PostOffice", "Preferences" and the
// four letter topics "In Box", "Out Box", "Desktop" and "Folder", which share one list. Topic and
// item names match without regard to case, as the names of the classic exchange do; an item is
// known by its index in its topic's list.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tarnel {

inline constexpr std::string_view kDdeServiceName = "TARNELMAIL";

enum class DdeTopic {
    System,
    AddressBook,
    PostOffice,
    Preferences,
    InBox,
    OutBox,
    Desktop,
    Folder
};
inline constexpr size_t kDdeTopicCount = 8;

// The items of "AddressBook", "PostOffice" and the letter topics, in their lists' order.
enum class PersonItem { New, Name, ID, Service, Insert, Select, Delete };
enum class ServiceItem {
    New,
    Name,
    Address,
    Username,
    Password,
    Phone,
    Script,
    YourName,
    CommParams,
    Insert,
    Select,
    Delete
};
enum class LetterItem {
    NewLetter,
    NewFolder,
    Sender,
    Receiver,
    Subject,
    Contents,
    Insert,
    Select,
    Delete
};

// Every topic, in the service's order.
const std::array<DdeTopic, kDdeTopicCount>& DdeTopics();
std::string_view TopicName(DdeTopic topic);
// The topic's items ("Preferences": the settings keys it reaches); empty for "System".
std::span<const std::string_view> TopicItems(DdeTopic topic);
bool IsLetterTopic(DdeTopic topic);

// The topic of that name, or nullopt.
std::optional<DdeTopic> FindTopic(std::string_view name);
// The index of the item of that name in the topic's list, or -1.
int FindItem(DdeTopic topic, std::string_view item);
// Whether `a` and `b` are the same name (ASCII letters compared without case).
bool DdeNamesMatch(std::string_view a, std::string_view b);

}  // namespace tarnel
