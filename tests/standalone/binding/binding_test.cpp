// The plug-in in a process that has no platform: this program links nothing
// of Lumora.lmx and its folder holds none. Every host call answers -2095
// until the platform can be found; the first call after that binds.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <lumora/component_call.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

using lumora::ComponentEntry;

constexpr lumora::ComponentResult kNotBound = -2095;

bool PlatformMapped() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name;
        if (name && std::strstr(name, "Lumora.lmx")) *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

lumora::ComponentResult GetVersion(ComponentEntry entry) {
  lumora::ComponentRequest<0> request{};
  request.head.what = lumora::kComponentVersionSelect;
  return entry(&request.head, 0);
}

void WriteRegistry(const std::filesystem::path& config, const std::string& folder) {
  std::filesystem::create_directories(config / "lumora");
  std::ofstream(config / "lumora" / "registry.conf")
      << "# written by the binding test\n"
      << "Software\\Corvant\\Lumora\\Lumora.lmx folder = " << folder << "\n";
}

TEST(PluginBinding, AnswersNotBoundUntilThePlatformCanBeFoundThenBinds) {
  if (std::filesystem::exists("/etc/lumora/registry.conf") ||
      std::filesystem::exists(std::string(LUMORA_SYSTEM_DIR) + "/Lumora.lmx"))
    GTEST_SKIP() << "a platform is installed on this machine, so binding cannot fail here";
  ASSERT_FALSE(std::filesystem::exists(std::string(VREXPORT_TEST_BIN_DIR) + "/Lumora.lmx"));

  testing_support::TempDir config;
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.path().c_str(), 1), 0);

  void* plugin = dlopen(VREXPORT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << dlerror();
  auto flattener =
      reinterpret_cast<ComponentEntry>(dlsym(plugin, "OrviFlattenerComponentDispatch"));
  auto splitter = reinterpret_cast<ComponentEntry>(dlsym(plugin, "OrviSplitterComponentDispatch"));
  auto compressor =
      reinterpret_cast<ComponentEntry>(dlsym(plugin, "ReduROVavadoComponentDispatch"));
  ASSERT_TRUE(flattener && splitter && compressor);

  EXPECT_EQ(GetVersion(flattener), kNotBound);
  EXPECT_EQ(GetVersion(splitter), kNotBound);
  EXPECT_FALSE(PlatformMapped());

  // A registry value naming a folder without the platform binds nothing.
  WriteRegistry(config.path(), config.path().string());
  EXPECT_EQ(GetVersion(flattener), kNotBound);
  EXPECT_FALSE(PlatformMapped());

  // The folder of the built platform, given without a trailing separator.
  WriteRegistry(config.path(), VREXPORT_BIN_DIR);
  EXPECT_EQ(GetVersion(flattener), 0x00010005);
  EXPECT_TRUE(PlatformMapped());
  EXPECT_EQ(GetVersion(splitter), 0x00010004);
  EXPECT_EQ(GetVersion(compressor), 0x00010001);

  // Once bound, the binding holds even when the registry value goes away.
  std::filesystem::remove(config.path() / "lumora" / "registry.conf");
  EXPECT_EQ(GetVersion(flattener), 0x00010005);
}

}  // namespace
