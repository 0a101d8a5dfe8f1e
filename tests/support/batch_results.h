#pragma once

// What the batch leaves over the fixture plants (PlantContent's records "Wert
// 1" to "Wert n"): the numbers written, the two result lists and the group message.
// Written out here rather than taken from the tool, so that a wrong result shows.

#include <string>
#include <vector>

#include "support/special_labels.h"

namespace qelt::test {

// Numbers 1 to `last` and then the special calculations 181 to 188.
inline std::vector<int> NumbersWritten(int last) {
  std::vector<int> numbers;
  for (int n = 1; n <= last; ++n) numbers.push_back(n);
  for (int n = FirstSpecialNumber; n < FirstSpecialNumber + 8; ++n) numbers.push_back(n);
  return numbers;
}

// The parameter list of a plant with records "Wert 1" to "Wert last".
inline std::vector<std::string> NamesListed(int last) {
  std::vector<std::string> names;
  for (int n = 1; n <= last; ++n) names.push_back("Wert " + std::to_string(n));
  names.insert(names.end(), SpecialLabelsUtf8.begin(), SpecialLabelsUtf8.end());
  return names;
}

// The unused-numbers list from `first` to `last`.
inline std::vector<std::string> UnusedListed(int first, int last) {
  std::vector<std::string> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(std::to_string(n));
  return numbers;
}

// The message for a group the special calculations are given that has no entry yet.
inline std::string GroupMessage(int group) {
  return "Gruppe " + std::to_string(group) + " muss manuell angelegt werden !";
}

}  // namespace qelt::test
