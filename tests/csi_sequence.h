// Splitting a CSI sequence as terminals read it, for the terminal models of
// the tests: parameter bytes, intermediate blanks, the final byte.
#pragma once

#include <string>
#include <vector>

struct CsiSequence {
    std::string params, intermediates;
    char final = 0;
    std::size_t end = 0; // index behind the final byte
    bool complete = false;
};

// The sequence that starts with ESC [ at s[i]; prefixes lists the private
// markers the terminal knows beside digits and ';'.
inline CsiSequence readCsi(const std::string& s, std::size_t i, const std::string& prefixes) {
    CsiSequence q;
    std::size_t j = i + 2;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' ||
                            prefixes.find(s[j]) != std::string::npos))
        q.params += s[j++];
    while (j < s.size() && s[j] == ' ')
        q.intermediates += s[j++];
    if (j >= s.size()) {
        q.end = j;
        return q;
    }
    q.final = s[j];
    q.end = j + 1;
    q.complete = true;
    return q;
}

// The numbers of the parameters; -1 where one is left out.
inline std::vector<int> csiNumbers(const std::string& p) {
    std::vector<int> out;
    int cur = -1;
    for (char c : p) {
        if (c == ';') {
            out.push_back(cur);
            cur = -1;
        } else if (c >= '0' && c <= '9') {
            cur = (cur < 0 ? 0 : cur * 10) + (c - '0');
        }
    }
    out.push_back(cur);
    return out;
}
