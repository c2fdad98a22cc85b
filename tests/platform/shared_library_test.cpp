// libcurl and libzip loaded only when asked, and a library that cannot be loaded.
#include "platform/posix/shared_library.hpp"

#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/on_demand_library.hpp"

namespace velmoria::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The shared libraries an ELF executable names to be loaded with it.
std::vector<std::string> needed_libraries(const char* path) {
  std::ifstream file(path, std::ios::binary);
  // The whole file is held in memory so that later reads are plain offsets. A file that cannot be
  // opened gives an empty buffer, and reading the header then throws.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  auto at = [&](std::size_t offset, auto& value) {
    if (offset + sizeof value > bytes.size())
      throw std::runtime_error("truncated ELF file");
    // Copying avoids reading a structure through a pointer that may not be aligned for it.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
  };
  Elf64_Ehdr header;
  at(0, header);
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  for (std::size_t i = 0; i < segments.size(); ++i)
    at(header.e_phoff + i * sizeof(Elf64_Phdr), segments[i]);
  // Addresses in the dynamic section are mapped back to file offsets.
  auto file_offset = [&](Elf64_Addr address) -> std::size_t {
    // For example, a segment at address 0x2000 stored at offset 0x1000 turns 0x2010 into 0x1010.
    // The size in the file is the limit, not the size in memory, because a zero-filled tail has no
    // bytes to read.
    for (const Elf64_Phdr& segment : segments) {
      if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
          address < segment.p_vaddr + segment.p_filesz)
        return segment.p_offset + (address - segment.p_vaddr);
    }
    throw std::runtime_error("address outside the file");
  };
  std::vector<Elf64_Dyn> entries;
  for (const Elf64_Phdr& segment : segments) {
    if (segment.p_type != PT_DYNAMIC)
      continue;
    for (std::size_t offset = segment.p_offset; offset < segment.p_offset + segment.p_filesz;
         offset += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      at(offset, entry);
      // The null tag ends the table, and anything left in the segment is padding.
      if (entry.d_tag == DT_NULL)
        break;
      entries.push_back(entry);
    }
  }
  // The string table has to be found before any name is read, since its entry may follow the
  // needed ones. It is given as an address, whereas each name is an offset into the table.
  std::size_t strings = 0;
  for (const Elf64_Dyn& entry : entries) {
    if (entry.d_tag == DT_STRTAB)
      strings = file_offset(entry.d_un.d_ptr);
  }
  std::vector<std::string> names;
  for (const Elf64_Dyn& entry : entries) {
    if (entry.d_tag == DT_NEEDED)
      names.emplace_back(bytes.data() + strings + entry.d_un.d_val);
  }
  return names;
}

TEST(OnDemandLibraries, TheLauncherStartsWithoutTheUpdatersLibraries) {
  const std::vector<std::string> needed = needed_libraries(VELMORIA_LAUNCHER);
  // This library must be present, otherwise an empty or misread list would pass the checks below
  // without proving anything.
  ASSERT_THAT(needed, ::testing::Contains(StartsWith("libwebkit2gtk-4.1.so")));
  for (const std::string& name : needed) {
    EXPECT_THAT(name, ::testing::Not(StartsWith("libcurl"))) << "loaded at every start";
    EXPECT_THAT(name, ::testing::Not(StartsWith("libzip"))) << "loaded at every start";
  }
}

TEST(OnDemandLibraries, LoadWhenAskedAndTheirFunctionsPassThrough) {
  // The zip calls below need the loaded library, so a failed load ends the test here.
  ASSERT_TRUE(load_on_demand(OnDemandLibrary::https));
  ASSERT_TRUE(load_on_demand(OnDemandLibrary::archives));
  zip_error_t error;
  zip_error_init_with_code(&error, ZIP_ER_NOENT);
  // The text belongs to the error object, so it is compared before zip_error_fini releases it.
  EXPECT_STREQ(zip_error_strerror(&error), "No such file");
  zip_error_fini(&error);
}

TEST(OnDemandLibraries, ALibraryThatCannotBeLoadedIsAnErrorNamingIt) {
  posix::SharedLibrary missing("libvelmoria-none.so.1");
  const auto first = missing.load();
  ASSERT_FALSE(first);
  // The library's name comes first and the loader's own reason follows, of which only a fragment
  // is compared.
  EXPECT_THAT(first.error(), StartsWith("libvelmoria-none.so.1 could not be loaded: "));
  EXPECT_THAT(first.error(), HasSubstr("No such file"));
  // Later calls give the first answer without trying again.
  const auto again = missing.load();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), first.error());
}

}  // namespace
}  // namespace velmoria::platform
