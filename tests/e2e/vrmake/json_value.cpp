/*
 * Turns JSON text into a tree of Json values by recursive descent and looks values up in that
 * tree. ParseJson resets the output and starts a Parser, whose Value reads one value at the
 * current position and calls itself for members and items, so nested calls share and advance the
 * same position. A lookup that finds nothing returns a shared null value, so lookups can be
 * chained without testing each step.
 */
#include "json_value.h"

#include <cctype>
#include <cstdlib>

namespace vrmake_test {
namespace {

const Json& Null() {
  static const Json null;
  return null;
}

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  bool Value(Json* v, int depth = 0) {
    // The depth grows by one per nested object or array, which bounds the recursion: depth 64 is
    // still read, 65 is refused.
    if (depth > 64) return false;
    Skip();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      v->kind = Json::kObject;
      ++i_;
      Skip();
      if (Eat('}')) return true;
      do {
        Skip();
        Json key;
        if (!String(&key.text)) return false;
        Skip();
        if (!Eat(':')) return false;
        if (!Value(&v->members[key.text], depth + 1)) return false;
        Skip();
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      v->kind = Json::kArray;
      ++i_;
      Skip();
      if (Eat(']')) return true;
      do {
        v->items.emplace_back();
        if (!Value(&v->items.back(), depth + 1)) return false;
        Skip();
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v->kind = Json::kString;
      return String(&v->text);
    }
    if (s_.compare(i_, 4, "true") == 0)
      return v->kind = Json::kBool, v->boolean = true, i_ += 4, true;
    if (s_.compare(i_, 5, "false") == 0) return v->kind = Json::kBool, i_ += 5, true;
    if (s_.compare(i_, 4, "null") == 0) return i_ += 4, true;
    char* end = nullptr;
    v->number = std::strtod(s_.c_str() + i_, &end);
    // strtod leaves end at its starting point when it finds no number, so text that fits no branch
    // is rejected here.
    if (end == s_.c_str() + i_) return false;
    v->kind = Json::kNumber;
    i_ = std::size_t(end - s_.c_str());
    return true;
  }

  bool AtEnd() {
    Skip();
    return i_ == s_.size();
  }

 private:
  void Skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  bool String(std::string* out) {
    if (!Eat('"')) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c == '\\' && i_ < s_.size()) {
        const char e = s_[i_++];
        if (e == 'n')
          c = '\n';
        else if (e == 't')
          c = '\t';
        else if (e == 'u' && i_ + 4 <= s_.size()) {
          c = char(std::strtol(s_.substr(i_, 4).c_str(), nullptr, 16));
          i_ += 4;
        } else
          c = e;
      }
      out->push_back(c);
    }
    return Eat('"');
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  auto it = members.find(key);
  return it == members.end() ? Null() : it->second;
}

const Json& Json::operator[](std::size_t index) const {
  return index < items.size() ? items[index] : Null();
}

bool ParseJson(const std::string& text, Json* out) {
  Parser p(text);
  *out = Json{};
  // Value stops after one value; AtEnd then accepts only white space, so "1 2" is refused.
  return p.Value(out) && p.AtEnd();
}

}  // namespace vrmake_test
