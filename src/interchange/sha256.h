// SHA-256, for a short fingerprint of bytes that no line of text shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// The digest as 64 lower-case hex digits.
std::string sha256Hex(std::span<const std::uint8_t> data);
