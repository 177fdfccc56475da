#include "console/telnet_filter.h"

namespace {

constexpr std::uint8_t kIac = 255, kSb = 250, kSe = 240;
constexpr std::uint8_t kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr std::uint8_t kNaws = 31;
constexpr std::uint8_t kCr = 13, kLf = 10, kNul = 0;

using State = TelnetFilter::State;

// NAWS: the option, then width and height, each two bytes, high first.
bool endSubnegotiation(const TelnetFilter& f, TelnetSize& size) {
    if (f.subOverflow || f.subLength != 5 || f.sub[0] != kNaws) return false;
    size.reported = true;
    size.columns = f.sub[1] << 8 | f.sub[2];
    size.rows = f.sub[3] << 8 | f.sub[4];
    return true;
}

void keepSubByte(TelnetFilter& f, std::uint8_t b) {
    if (f.subLength < f.sub.size())
        f.sub[f.subLength++] = b;
    else
        f.subOverflow = true; // not one we read: only its end matters
}

} // namespace

void filterTelnetInput(TelnetFilter& f, const std::uint8_t* bytes, std::size_t count,
                       std::vector<std::uint8_t>& keys, TelnetSize& size,
                       std::vector<TelnetResize>* resizes) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        switch (f.state) {
        case State::AfterCr:
            f.state = State::Data;
            // Telnet's Enter is CR NUL or CR LF: the second byte is part of it.
            if (b == kNul || b == kLf) break;
            [[fallthrough]];
        case State::Data:
            if (b == kIac) {
                f.state = State::Command;
            } else {
                keys.push_back(b);
                if (b == kCr) f.state = State::AfterCr;
            }
            break;
        case State::Command:
            if (b == kIac) {
                keys.push_back(kIac); // IAC IAC is the byte 255
                f.state = State::Data;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                f.state = State::Option;
            } else if (b == kSb) {
                f.subLength = 0;
                f.subOverflow = false;
                f.state = State::Sub;
            } else {
                f.state = State::Data; // a command of its own (NOP, GA, AYT, …)
            }
            break;
        case State::Option: f.state = State::Data; break; // the option negotiated: not ours
        case State::Sub:
            if (b == kIac)
                f.state = State::SubCommand;
            else
                keepSubByte(f, b);
            break;
        case State::SubCommand:
            if (b == kIac) {
                keepSubByte(f, kIac); // IAC IAC inside: the byte 255
                f.state = State::Sub;
            } else {
                // IAC SE ends it; anything else ends it too, malformed.
                if (b == kSe && endSubnegotiation(f, size) && resizes != nullptr)
                    resizes->push_back({keys.size(), size.columns, size.rows});
                f.state = b == kSe ? State::Data : State::Command;
                if (b != kSe) --i; // read again as a command of its own
            }
            break;
        }
    }
}

std::string escapeTelnetOutput(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        out += c;
        if (static_cast<std::uint8_t>(c) == kIac) out += c;
    }
    return out;
}
