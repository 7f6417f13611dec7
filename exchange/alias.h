// An alias of a script: a name and the text that a "%name%" reference after its definition
// stands for. Aliases exist only while a script is compiled; the compiled form holds their texts.
#pragma once

#include <string>

namespace tarnel {

struct TAlias {
    std::string name;
    std::string text;
};

}  // namespace tarnel
