/*
 * Keeps the built-in rows of the language file's entries as constants and fills the shared table
 * entries from them. buildCatalogue has to run before applyDefaults, which copies from entries and
 * not from the rows. defaultTextOf and defaultTexts read the rows themselves and work at any time.
 */
#include "langfile/catalogue.h"

#include "base/text.h"

#include <string>
#include <string_view>

// Until buildCatalogue has run, every maximum length is 0 and isHotKeyEntry says no to every
// entry.
EntryTable entries;

namespace {

// How an entry's hint is made.
enum class Hint : std::uint8_t {
    Text,     // a text of its own maximum length
    KeyAbove, // the hot key of the text just above it
    KeyFor,   // a hot key described by its own words
};

struct CatalogueRow {
    std::string_view defaultText;
    Hint hint;
    std::string_view keyPurpose; // for Hint::KeyFor
};

// The heads that end in a blank are joined directly to what follows, a number or a row's
// keyPurpose; kKeyAboveHint is used whole.
constexpr std::string_view kTextHint = "Expect string with max. length ";
constexpr std::string_view kKeyAboveHint = "Expect Hot-Key for string above.";
constexpr std::string_view kKeyForHint = "Expect Hot-Key for ";

// The position of a row is its entry number, so the rows must keep the order of kMaxLength, with
// row 0 as filler. A row left out still compiles: the later ones move up and an empty one ends the
// array. KeyAbove only words the hint; which text a key is checked against comes from hotKeyOwner.
constexpr std::array<CatalogueRow, kEntryCount + 1> kCatalogue = {{
    {"", Hint::Text, ""},
    {"[W]rite", Hint::Text, ""},
    {"W", Hint::KeyAbove, ""},
    {"[S]earch [Cursor Left/Right/Up/Down] [Q]uit", Hint::Text, ""},
    {"S", Hint::KeyFor, "[S]earch."},
    {"Q", Hint::KeyFor, "[Q]uit."},
    {"Msg #  From                  To                    Subject", Hint::Text, ""},
    {"[A]gain", Hint::Text, ""},
    {"A", Hint::KeyAbove, ""},
    {"[N]ext", Hint::Text, ""},
    {"N", Hint::KeyAbove, ""},
    {"[B]ack", Hint::Text, ""},
    {"B", Hint::KeyAbove, ""},
    {"[K]ill", Hint::Text, ""},
    {"K", Hint::KeyAbove, ""},
    {"[R]eply", Hint::Text, ""},
    {"R", Hint::KeyAbove, ""},
    {"[S]top", Hint::Text, ""},
    {"S", Hint::KeyAbove, ""},
    {"Reply", Hint::Text, ""},
    {"Msg", Hint::Text, ""},
    {"Date", Hint::Text, ""},
    {"From", Hint::Text, ""},
    {"To", Hint::Text, ""},
    {"Re", Hint::Text, ""},
    {"Posting Message.", Hint::Text, ""},
    {"Replying Message.", Hint::Text, ""},
    {"Searching messages according to a criteria.", Hint::Text, ""},
    {"[F]rom name, [T]o name, [S]ubject, [K]eyword in text, [Q]uit and renew", Hint::Text, ""},
    {"F", Hint::KeyFor, "[F]rom name."},
    {"T", Hint::KeyFor, "[T]o name."},
    {"S", Hint::KeyFor, "[S]ubject."},
    {"K", Hint::KeyFor, "[K]eyword in text."},
    {"Q", Hint::KeyFor, "[Q]uit."},
    {"Enter search-string: ", Hint::Text, ""},
    {"Set privat flag ? (y/N) ", Hint::Text, ""},
    {"Continue ? (Y/n) ", Hint::Text, ""},
    {"Sorry, its not possible to write a netmail !", Hint::Text, ""},
    {"Sorry, its not possible to reply a netmail !", Hint::Text, ""},
    {"Saving message to disk ...", Hint::Text, ""},
    {"Quoting Message ...", Hint::Text, ""},
    {"No further Mails !", Hint::Text, ""},
    {"Message aborted.", Hint::Text, ""},
    {"Editor aborted.", Hint::Text, ""},
    {"QBBS-MsgBase not found or incomplete !", Hint::Text, ""},
    {"Can not lock msgbase !", Hint::Text, ""},
    {"This program requires ANSI !", Hint::Text, ""},
    {"<", Hint::KeyFor, "new-mail mark."},
    {"*", Hint::KeyFor, "cursor-mark."},
    {"Y", Hint::KeyFor, "YES."},
    {"N", Hint::KeyFor, "NO."},
    {"-MORE (Y/n)-", Hint::Text, ""},
    {"Use an Alias (y/N) ? ", Hint::Text, ""},
    {"Error while writing in msgbase !", Hint::Text, ""},
    {"Sorry, this version does not handle JAM !", Hint::Text, ""},
    {"LocalMail", Hint::Text, ""},
    {"NetMail", Hint::Text, ""},
    {"EchoMail", Hint::Text, ""},
    {"Pub/Pvt", Hint::Text, ""},
    {"Private", Hint::Text, ""},
    {"Public", Hint::Text, ""},
    {"ReadOnly", Hint::Text, ""},
}};

void assignJoined(EntryText& s, std::string_view head, std::string_view tail) {
    std::string joined(head);
    joined += tail;
    s.assign(joined);
}

} // namespace

void buildCatalogue() {
    entries = EntryTable{};
    for (int i = 1; i <= kEntryCount; ++i) {
        const CatalogueRow& row = kCatalogue[i];
        entries.defaultText[i].assign(row.defaultText);
        entries.maxLength[i] = kMaxLength[i];
        switch (row.hint) {
        case Hint::Text:
            // The string formatDecimal returns lives to the end of this statement, so the view
            // into it holds while assignJoined copies it. Entry 1 gets "Expect string with max.
            // length 12".
            assignJoined(entries.hintText[i], kTextHint,
                         formatDecimal(entries.maxLength[i]).view());
            break;
        case Hint::KeyAbove: entries.hintText[i].assign(kKeyAboveHint); break;
        case Hint::KeyFor: assignJoined(entries.hintText[i], kKeyForHint, row.keyPurpose); break;
        }
    }
}

// The index is not checked: entry must be 0 to 61, and 0 gives the empty filler. The view points
// into constant text and stays valid for the whole run.
std::string_view defaultTextOf(int entry) {
    return kCatalogue[entry].defaultText;
}

EntryTexts defaultTexts() {
    EntryTexts t{};
    for (int e = 1; e <= kEntryCount; ++e)
        t[e].assign(defaultTextOf(e));
    return t;
}

void applyDefaults() {
    for (int i = 1; i <= kEntryCount; ++i)
        entries.currentText[i] = EntryText{};
    for (int i = 1; i <= kEntryCount; ++i)
        entries.currentText[i].assign(entries.defaultText[i]);
}

CountedString<11> formatDecimal(std::int32_t n) {
    // Eleven characters hold the longest result, a minus and ten digits, as in -2147483648.
    char buf[11];
    int len = 0;
    std::int64_t v = n; // wide enough to negate the lowest int32
    const bool negative = v < 0;
    if (negative) v = -v;
    char digitsReversed[10];
    int d = 0;
    // The digits come out lowest first and are read backwards below: -305 stores 5, 0, 3 and ends
    // as "-305". Testing after the first round gives 0 its one digit.
    do {
        digitsReversed[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) buf[len++] = '-';
    while (d > 0)
        buf[len++] = digitsReversed[--d];
    return makeCounted<11>(std::string_view(buf, static_cast<std::size_t>(len)));
}

// Knows fewer pairs than foldCase: é, for one, comes back unchanged, so checkHotKey does not
// report it as a lower-case key.
std::uint8_t upcaseChar(std::uint8_t c) {
    if (c < 128) return static_cast<std::uint8_t>(asciiUpper(static_cast<char>(c)));
    switch (c) {
    case 132: return 142; // ä Ä
    case 148: return 153; // ö Ö
    case 129: return 154; // ü Ü
    default: return c;
    }
}
