// A small JSON reader for the output of `vrexport info --json`.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vrmake_test {

struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  // A member or item; a null value when there is none.
  const Json& operator[](const std::string& key) const;
  const Json& operator[](std::size_t index) const;
  std::size_t size() const { return kind == kArray ? items.size() : members.size(); }
  bool IsNull() const { return kind == kNull; }
  int Int() const { return int(number); }
};

// Parses the whole text; false when it is no JSON value.
bool ParseJson(const std::string& text, Json* out);

}  // namespace vrmake_test
