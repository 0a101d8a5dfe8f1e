#pragma once

// UTF-8, the tool's text everywhere, and UTF-16, the text of the Win32 calls. Only the
// Windows side of the file layer and of the programs' entry points use these.

#include <string>
#include <string_view>

namespace qelt {

// Invalid UTF-8 becomes U+FFFD, as the system's conversion makes it.
std::wstring WideFromUtf8(std::string_view text);
// A lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace qelt
