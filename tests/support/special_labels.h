#pragma once

// The labels of the special calculations 181 to 188, written out here rather than taken
// from the tool's own table, so that a wrong label there shows.

#include <array>
#include <cstdint>
#include <string_view>

namespace qelt::test {

inline constexpr std::uint16_t FirstSpecialNumber = 181;

// As the file holds them (Windows-1252, "\xB3" is "³").
inline constexpr std::array<std::string_view, 8> SpecialLabelsCp1252 = {"Anz.TW/Sum.MW-Tage",
                                                                        "Gesamtzulauf m\xB3",
                                                                        "Schmutzwasser m\xB3",
                                                                        "TW-Zulauf m\xB3/d",
                                                                        "Fremdwasser %",
                                                                        "TW-Zulauf m\xB3/h",
                                                                        "frei",
                                                                        "MW-Zulauf m\xB3/h"};

// As the operator reads them (UTF-8).
inline constexpr std::array<std::string_view, 8> SpecialLabelsUtf8 = {"Anz.TW/Sum.MW-Tage",
                                                                      "Gesamtzulauf m³",
                                                                      "Schmutzwasser m³",
                                                                      "TW-Zulauf m³/d",
                                                                      "Fremdwasser %",
                                                                      "TW-Zulauf m³/h",
                                                                      "frei",
                                                                      "MW-Zulauf m³/h"};

}  // namespace qelt::test
