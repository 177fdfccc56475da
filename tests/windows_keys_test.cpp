// The Windows console's key events as PC keys: the same codes the key
// decoder gives for the same keys from a terminal.
#include "console/pc_keys.h"
#include "console/windows_keys.h"
#include "param_name.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* name;
    WindowsKeyEvent event;
    // Empty means the event yields no key at all, as for Shift alone. That differs from a KeyEvent
    // whose two codes are both 0, which is still a key and carries its character in the third
    // field, as the euro row does.
    std::optional<KeyEvent> key;
};

// The left-hand keys. AltGr arrives as right Alt together with left Ctrl, so its rows combine
// kRightAltPressed with kCtrl and must give the character, while kAlt with X gives the scan code
// 0x2D.
constexpr std::uint32_t kAlt = kLeftAltPressed, kCtrl = kLeftCtrlPressed;

// Builds a key press. The character stays 0 for keys that type none, such as the arrows and
// function keys.
WindowsKeyEvent down(std::uint16_t vk, std::uint16_t scan, char16_t c = 0,
                     std::uint32_t controls = 0) {
    // The leading true marks the key as pressed; the row for a released key fills in the event
    // itself, with false there.
    return {true, vk, scan, c, controls};
}

// Function keys run in tens: F1 is 59 alone, 84 with Shift, 94 with Ctrl and 104 with Alt, and F10
// is 68. F11 and F12 fall outside those runs, at 133 and 134, and Alt with F12 gives 140.
const KeyCase kKeyCases[] = {
    {"Letter", down('A', 0x1E, u'a'), KeyEvent{'a', 0}},
    {"ShiftedLetter", down('A', 0x1E, u'A', kShiftPressed), KeyEvent{'A', 0}},
    {"UmlautAsCodePage437", down(0xDE, 0x28, u'ä'), KeyEvent{0x84, 0}},
    {"EuroHasNoPlaceButIsNamed", down('E', 0x12, u'€', kRightAltPressed | kCtrl),
     KeyEvent{0, 0, U'€'}},
    {"AltGrCharacterIsTheCharacter", down('Q', 0x10, u'@', kRightAltPressed | kCtrl),
     KeyEvent{'@', 0}},
    {"Enter", down(0x0D, 0x1C, u'\r'), KeyEvent{13, 0}},
    {"EscapeWithoutItsCharacterAsWineGivesIt", down(0x1B, 0x01, 0), KeyEvent{27, 0}},
    {"Escape", down(0x1B, 0x01, 0x1B), KeyEvent{27, 0}},
    {"Backspace", down(0x08, 0x0E, 8), KeyEvent{8, 0}},
    {"Tab", down(0x09, 0x0F, 9), KeyEvent{9, 0}},
    {"ShiftTabIsBackTab", down(0x09, 0x0F, 9, kShiftPressed), extendedKey(kScanBackTab)},
    {"CtrlAIsCode1", down('A', 0x1E, 1, kCtrl), KeyEvent{1, 0}},
    {"CtrlCIsTheBreak", down('C', 0x2E, 3, kCtrl), KeyEvent{3, 0}},
    {"Up", down(0x26, 0x48), extendedKey(kScanUp)},
    {"DownOfTheKeypadEnhanced", down(0x28, 0x50, 0, 0x100), extendedKey(kScanDown)},
    {"Left", down(0x25, 0x4B), extendedKey(kScanLeft)},
    {"Right", down(0x27, 0x4D), extendedKey(kScanRight)},
    {"Home", down(0x24, 0x47), extendedKey(kScanHome)},
    {"End", down(0x23, 0x4F), extendedKey(kScanEnd)},
    {"PageUp", down(0x21, 0x49), extendedKey(kScanPgUp)},
    {"PageDown", down(0x22, 0x51), extendedKey(kScanPgDn)},
    {"Insert", down(0x2D, 0x52), extendedKey(kScanIns)},
    {"Delete", down(0x2E, 0x53), extendedKey(kScanDel)},
    {"CtrlLeftIsNoneAsFromATerminal", down(0x25, 0x4B, 0, kCtrl), std::nullopt},
    {"F1", down(0x70, 0x3B), KeyEvent{0, 59}},
    {"F10", down(0x79, 0x44), KeyEvent{0, 68}},
    {"F11", down(0x7A, 0x57), KeyEvent{0, 133}},
    {"F12", down(0x7B, 0x58), KeyEvent{0, 134}},
    {"ShiftF1", down(0x70, 0x3B, 0, kShiftPressed), KeyEvent{0, 84}},
    {"CtrlF1", down(0x70, 0x3B, 0, kCtrl), KeyEvent{0, 94}},
    {"AltF1", down(0x70, 0x3B, 0, kAlt), KeyEvent{0, 104}},
    {"AltF12", down(0x7B, 0x58, 0, kAlt), KeyEvent{0, 140}},
    {"AltXIsItsScanCode", down('X', 0x2D, u'x', kAlt), KeyEvent{0, 0x2D}},
    {"Alt1IsItsScanCode", down('1', 0x02, u'1', kAlt), KeyEvent{0, 0x02}},
    {"ShiftAloneIsNone", down(0x10, 0x2A), std::nullopt},
    {"AKeyReleasedIsNone", WindowsKeyEvent{false, 'A', 0x1E, u'a', 0}, std::nullopt},
    {"ASurrogateHalfIsNamedAsUnknown", down(0, 0, 0xD83D), KeyEvent{0, 0, U'\uFFFD'}},
};

class WindowsKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WindowsKeys, AreThePcKeysTheyStandFor) {
    const KeyCase& c = GetParam();
    // Compares the optional itself, so a row expecting none fails if any key comes back.
    EXPECT_EQ(pcKeyOf(c.event), c.key);
}

// GoogleTest needs each generated name to be unique and free of spaces and punctuation, so a new
// row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Console, WindowsKeys, ::testing::ValuesIn(kKeyCases),
                         NameFromDescription());

} // namespace
