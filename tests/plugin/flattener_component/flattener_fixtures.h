// Helpers of the Flattener component tests: an instance of the registered
// Flattener driven through component calls, and small in-memory movies of
// each kind.
#pragma once

#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/types.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "flattener/flattener_globals.h"

namespace flattener_test {

using lumora::OSType;

OSType Code(const char* text);  // four characters

// An open instance of the Flattener ('spit', 'MooV', 'vrwe').
class FlattenerInstance {
 public:
  FlattenerInstance();
  ~FlattenerInstance();
  FlattenerInstance(const FlattenerInstance&) = delete;
  FlattenerInstance& operator=(const FlattenerInstance&) = delete;

  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<lumora::Word> params);
  lumora::ComponentResult GetSettings(lumora::AtomContainer* settings);
  lumora::ComponentResult SetSettings(lumora::AtomContainer settings);
  lumora::ComponentResult Validate(lumora::Movie movie, lumora::Boolean* valid);
  lumora::ComponentResult ExportToFile(const lumora::FileSpec& file, lumora::Movie movie);

  // The instance storage, which the test may read and change directly.
  vrx::flattener::FlattenerGlobals& Storage();

  lumora::ComponentInstance instance = nullptr;
};

struct TrackSpec {
  const char* type;
  std::int32_t samples;
};

// An in-memory movie (time scale 600) whose tracks hold samples of 100
// units by reference; `controller` is the 'ctyp' user data or null.
class MovieFixture {
 public:
  MovieFixture(const std::vector<TrackSpec>& tracks, const char* controller = nullptr);
  ~MovieFixture();
  MovieFixture(const MovieFixture&) = delete;
  MovieFixture& operator=(const MovieFixture&) = delete;

  lumora::Movie movie = nullptr;
};

lumora::FileSpec SpecFor(const std::string& path);
bool Exists(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace flattener_test
