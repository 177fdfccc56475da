// Test names from a table's descriptions: letters and digits kept, the rest '_'.
#pragma once

#include <cctype>
#include <string>

struct NameFromDescription {
    template <class Info> std::string operator()(const Info& info) const {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    }
};
