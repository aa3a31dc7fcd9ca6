// INI files read and written with the Windows profile functions' rules.
#pragma once

#include <cstddef>
#include <string>

namespace ini {

// The value text of key in section, surrounding whitespace removed and one pair
// of matching quotes stripped; false when the file, section or key is missing
// or the line has no "=".
bool Lookup(const std::string& path, const char* section, const char* key, std::string& value);

// The integer rule of the profile-integer read: at most 29 characters count;
// leading white space, an optional sign, an optional base prefix (0b, 0o, 0x,
// lower case only), then digits of that base up to the first other character,
// wrapping modulo 2^32; an empty value gives the default.
int ParseProfileInt(const std::string& value, int defaultValue);

// Replaces the key's value, appends the key to its section, or appends the
// section to the file (creating it); the other lines stay as they were.
bool Write(const std::string& path, const char* section, const char* key, const char* value);

}  // namespace ini
