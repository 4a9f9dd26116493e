#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// BLAKE2b (RFC 7693) of `data`, `digestSize` bytes (1 to 64), keyed with
// `key` (at most 64 bytes) when it is not empty, in lower-case hexadecimal:
// what Python's hashlib.blake2b(data, digest_size=..., key=...).hexdigest()
// gives.
std::string Blake2bHex(std::string_view data, std::size_t digestSize, std::string_view key = {});

// The same digest as raw bytes.
std::string Blake2b(std::string_view data, std::size_t digestSize, std::string_view key = {});
