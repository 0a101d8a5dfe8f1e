#include "platform/text_encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qelt {

namespace {

// Code points of bytes 0x80 to 0x9F. The five bytes Windows-1252 leaves undefined keep
// their own number, as Windows maps them.
constexpr std::array<char32_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return HighControls[byte - 0x80];
  return byte;
}

constexpr char32_t Replacement = 0xFFFD;

// Writes the UTF-8 form of `cp` (one to four bytes) at `at` and returns the end.
char* PutUtf8(char* at, char32_t cp) {
  if (cp < 0x80) {
    *at++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *at++ = static_cast<char>(0xC0 | (cp >> 6));
    *at++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *at++ = static_cast<char>(0xE0 | (cp >> 12));
    *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *at++ = static_cast<char>(0xF0 | (cp >> 18));
    *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return at;
}

void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, PutUtf8(bytes, cp));
}

// Decodes one UTF-8 sequence at `pos`, advancing it. Returns U+FFFD for a malformed one,
// leaving `pos` at the byte that broke it.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return Replacement;
  }
  for (std::size_t i = 0; i < extra; ++i) {
    if (pos >= text.size()) return Replacement;
    const auto next = static_cast<unsigned char>(text[pos]);
    if ((next & 0xC0) != 0x80) return Replacement;
    cp = (cp << 6) | (next & 0x3F);
    ++pos;
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Replacement;
  return cp;
}

template <typename Word>
Word Load(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The high bits of all bytes gathered in a few loads, the last one overlapping those before
// it: display names are short, and this runs for each of them.
bool IsAscii(std::string_view text) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::uint64_t bits = 0;
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) bits |= Load<std::uint64_t>(bytes + i);
    bits |= Load<std::uint64_t>(bytes + size - 8);
  } else if (size >= 4) {
    bits = Load<std::uint32_t>(bytes) | Load<std::uint32_t>(bytes + size - 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) bits |= static_cast<unsigned char>(bytes[i]);
  }
  return (bits & 0x8080808080808080ULL) == 0;
}

int Cp1252ByteOf(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (std::size_t i = 0; i < HighControls.size(); ++i) {
    if (HighControls[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view cp1252) {
  // Most names are plain ASCII, which reads the same in both.
  if (IsAscii(cp1252)) return std::string(cp1252);
  // No byte takes more than three in UTF-8: the room made once and written through a pointer.
  std::string out(cp1252.size() * 3, '\0');
  char* end = out.data();
  for (const char c : cp1252) end = PutUtf8(end, CodePointOf(static_cast<unsigned char>(c)));
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const int byte = Cp1252ByteOf(DecodeUtf8(utf8, pos));
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit_at = [&](std::size_t u) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * u]) |
                                 (static_cast<unsigned char>(bytes[2 * u + 1]) << 8));
  };
  const std::size_t units = bytes.size() / 2;
  for (std::size_t u = 0; u < units; ++u) {
    const char16_t unit = unit_at(u);
    if (unit >= 0xD800 && unit <= 0xDBFF && u + 1 < units) {
      const char16_t low = unit_at(u + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
        ++u;
        continue;
      }
    }
    AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? Replacement : unit);
  }
  return out;
}

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) AppendUtf8(out, DecodeUtf8(bytes, pos));
  return out;
}

}  // namespace qelt
