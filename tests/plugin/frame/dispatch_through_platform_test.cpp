// The three components as the platform finds, opens and calls them: the
// registered libvrexport.so, reached through FindComponentMatching,
// OpenComponentInstance and CallComponent with request records.
#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/result_codes.h>

#include "host/host_ops.h"

namespace {

using lumora::ComponentInstance;
using lumora::ComponentResult;
using lumora::FourCharCode;
using lumora::Word;

struct ComponentCase {
  const char* manufacturer;
  std::int32_t version;
  // Chooses the expected can-do answer for selectors 0x89, 0x8A and 0x8F, which only this
  // component implements.
  bool objectCompressor;
};

const ComponentCase kComponents[] = {
    {"vrwe", 0x00010005, false},
    {"vrsp", 0x00010004, false},
    {"vrob", 0x00010001, true},
};

// GoogleTest finds this by argument lookup and prints the manufacturer; otherwise it would show
// the raw bytes of the struct.
void PrintTo(const ComponentCase& c, std::ostream* os) { *os << c.manufacturer; }

// Runs each test on a freshly opened instance of each of the three components.
class OpenComponent : public ::testing::TestWithParam<ComponentCase> {
 protected:
  void SetUp() override {
    // The zero flags and mask set no condition on the flags; components whose flag words are not
    // zero are found with this same description.
    const lumora::ComponentDescription want{FourCharCode("spit"), FourCharCode("MooV"),
                                            Manufacturer(), 0, 0};
    component_ = vrx::host::FindComponentMatching(nullptr, &want);
    ASSERT_NE(component_, nullptr) << "component not registered";
    // Taken just before the open, so that the difference later counts only what opening the
    // instance allocated.
    liveBefore_ = vrx::host::CountLiveBlocks();
    ASSERT_EQ(vrx::host::OpenComponentInstance(component_, &instance_), 0);
    ASSERT_NE(instance_, nullptr);
  }
  // Runs even when SetUp stopped at a failed assertion, so the instance can still be null. It is
  // also null when a test has closed it itself.
  void TearDown() override {
    if (instance_) vrx::host::CloseComponentInstance(instance_);
  }

  // Copies the four letters into a terminated char[5], the same shape as the literals passed to
  // FourCharCode elsewhere. The manufacturer string must have at least four characters.
  lumora::OSType Manufacturer() const {
    const char* m = GetParam().manufacturer;
    const char code[5] = {m[0], m[1], m[2], m[3], 0};
    return FourCharCode(code);
  }

  // Builds a request record and sends it to the open instance. paramSize counts bytes, not
  // parameters: two parameters give 2 * sizeof(Word). The record has room for eight words and the
  // copy loop does not check this, so callers must pass no more.
  ComponentResult Call(std::int16_t selector, std::initializer_list<Word> params) {
    lumora::ComponentRequest<8> request{};
    request.head.what = selector;
    request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(Word));
    std::size_t n = 0;
    for (Word w : params) request.params[n++] = w;
    return vrx::host::CallComponent(instance_, &request.head);
  }

  // Asks through the component's own can-do request, with the selector in question as its one
  // parameter.
  ComponentResult CanDo(std::int16_t selector) {
    return Call(lumora::kComponentCanDoSelect, {lumora::ToWord(selector)});
  }

  lumora::Component component_ = nullptr;
  ComponentInstance instance_ = nullptr;
  lumora::BlockSize liveBefore_ = 0;
};

TEST_P(OpenComponent, OpenRegistersStorageAndCloseFreesIt) {
  EXPECT_NE(vrx::host::GetInstanceStorage(instance_), 0u);
  // An open instance owns exactly one block, its storage, and the count has to fall back to the
  // starting value after the close.
  EXPECT_EQ(vrx::host::CountLiveBlocks(), liveBefore_ + 1);
  EXPECT_EQ(vrx::host::CloseComponentInstance(instance_), 0);
  // Keeps TearDown from closing the same instance a second time.
  instance_ = nullptr;
  EXPECT_EQ(vrx::host::CountLiveBlocks(), liveBefore_);
}

TEST_P(OpenComponent, GetVersionAnswersTheComponentsVersion) {
  EXPECT_EQ(Call(lumora::kComponentVersionSelect, {}), GetParam().version);
  // The same number must come back without an instance, when the component itself is asked.
  EXPECT_EQ(vrx::host::GetComponentVersionOf(component_), GetParam().version);
}

TEST_P(OpenComponent, CanDoSelectorGivesTheFramesAnswers) {
  // These selectors are implemented by all three components.
  for (std::int16_t s : {-4, -3, -2, -1, 0x81, 0x84, 0x86, 0x88, 0x8B, 0x8C, 0x8D, 0x8E, 0x90})
    EXPECT_EQ(CanDo(s), 1) << "selector " << s;
  // No component implements these, whether their table marks them as not implemented or has no
  // entry for them.
  for (std::int16_t s : {-5, -6, -7, 0x00, 0x80, 0x87, 0x100, 0x101, 0x91, 0x17F, 0x180})
    EXPECT_EQ(CanDo(s), 0) << "selector " << s;
  const int onlyObjectCompressor = GetParam().objectCompressor ? 1 : 0;
  for (std::int16_t s : {0x89, 0x8A, 0x8F}) EXPECT_EQ(CanDo(s), onlyObjectCompressor) << s;
}

// A marked entry and a missing entry look the same to the caller. 0x101 is marked in the
// Flattener's table and absent from the Object Compressor's, yet both answer with the bad-selector
// code.
TEST_P(OpenComponent, UnknownAndUnimplementedSelectorsAreRefused) {
  for (std::int16_t s : {0x91, 0x17F, 0x180, 0x00, 0x87, -5, -6, -7, 0x100})
    EXPECT_EQ(Call(s, {}), lumora::kBadComponentSelector) << "selector " << s;
  // The Object Compressor has no block 2: 0x101 falls outside its table.
  EXPECT_EQ(Call(0x101, {}), lumora::kBadComponentSelector);
}

TEST_P(OpenComponent, ARequestWithTheWrongParameterCountIsRefused) {
  // GetVersion takes no parameters, CanDoSelector one.
  EXPECT_EQ(Call(lumora::kComponentVersionSelect, {1}), lumora::kBadComponentSelector);
  EXPECT_EQ(Call(lumora::kComponentCanDoSelect, {}), lumora::kBadComponentSelector);
  // Selector -4 is answered with 1 when it is the only parameter, so the refusal here comes from
  // the second word alone.
  EXPECT_EQ(Call(lumora::kComponentCanDoSelect, {Word(-4), 0}), lumora::kBadComponentSelector);
}

INSTANTIATE_TEST_SUITE_P(ExportComponents, OpenComponent, ::testing::ValuesIn(kComponents),
                         [](const auto& info) { return std::string(info.param.manufacturer); });

// Compares the registered name, info text and flags of each component with fixed values; no
// instance is opened for this.
TEST(RegisteredComponents, CarryTheirNamesAndFlagsFromTheRegistrationRecords) {
  struct Expected {
    const char* manufacturer;
    const char* name;
    const char* info;
    std::uint32_t flags;
  };
  const Expected expected[] = {
      {"vrwe", "Fast Start Lumora VR Movie", "Flattens Orvi Movies for improved web access",
       0x00090030},
      {"vrsp", "Separate Single-Node Movies", "Splits Multi-Node Movies", 0x00090030},
      {"vrob", "Interframe Compressed VR Object Movie", "Compress a Lumora VR Object Movie",
       0x00098030},
  };
  // Both handles start empty and are reused for every component, so each round has to replace the
  // text of the one before.
  lumora::Handle name = vrx::host::NewHandleBlock(0);
  lumora::Handle info = vrx::host::NewHandleBlock(0);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.manufacturer);
    const char code[5] = {e.manufacturer[0], e.manufacturer[1], e.manufacturer[2],
                          e.manufacturer[3], 0};
    const lumora::ComponentDescription want{FourCharCode("spit"), FourCharCode("MooV"),
                                            FourCharCode(code), 0, 0};
    // Exactly one match shows that no component is registered twice and that the lookup below has
    // no second candidate.
    EXPECT_EQ(vrx::host::CountComponentsMatching(&want), 1);
    lumora::Component c = vrx::host::FindComponentMatching(nullptr, &want);
    ASSERT_NE(c, nullptr);
    lumora::ComponentDescription d{};
    ASSERT_EQ(vrx::host::GetComponentDescriptionOf(c, &d, name, info, nullptr), 0);
    EXPECT_EQ(d.componentFlags, e.flags);
    // The text is stored with its length in the first byte and no terminator is relied on: "Splits
    // Multi-Node Movies" is a byte of 24 followed by 24 characters. The cast to unsigned char
    // keeps lengths above 127 from turning negative.
    EXPECT_EQ(std::string(*name + 1, static_cast<unsigned char>(**name)), e.name);
    EXPECT_EQ(std::string(*info + 1, static_cast<unsigned char>(**info)), e.info);
  }
  vrx::host::DisposeHandleBlock(name);
  vrx::host::DisposeHandleBlock(info);
}

TEST(RegisteredComponents, OpenTheirOwnResources) {
  const lumora::ComponentDescription want{FourCharCode("spit"), FourCharCode("MooV"),
                                          FourCharCode("vrsp"), 0, 0};
  lumora::Component c = vrx::host::FindComponentMatching(nullptr, &want);
  ASSERT_NE(c, nullptr);
  // Noted before opening, because opening the component's resources makes them the current
  // resource file and closing has to bring this one back.
  const std::int16_t before = vrx::host::GetCurrentResourceFile();
  const std::int16_t ref = vrx::host::OpenComponentResources(c);
  ASSERT_NE(ref, -1) << vrx::host::LastResourceError();
  EXPECT_EQ(vrx::host::GetCurrentResourceFile(), ref);
  lumora::Handle text = vrx::host::GetResourceOfType(FourCharCode("TEXT"), -19560);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(vrx::host::GetHandleBlockSize(text), 400);
  EXPECT_EQ(std::string(*text, 4), "<!--");
  // Released while its resource file is still open, since closing a resource file also disposes of
  // the resources loaded from it.
  vrx::host::ReleaseResourceHandle(text);
  EXPECT_EQ(vrx::host::LastResourceError(), 0);
  EXPECT_EQ(vrx::host::CloseComponentResources(ref), 0);
  EXPECT_EQ(vrx::host::GetCurrentResourceFile(), before);
  // The same request now fails, which shows that the text came from the component's file and not
  // from another open one.
  EXPECT_EQ(vrx::host::GetResourceOfType(FourCharCode("TEXT"), -19560), nullptr);
  EXPECT_EQ(vrx::host::LastResourceError(), lumora::kResNotFoundErr);
}

}  // namespace
